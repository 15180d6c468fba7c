#pragma once
#include "ReportDefinition.h"
#include "ReportPages.h"

#include <QAbstractScrollArea>
#include <QMainWindow>
#include <QPointer>
#include <QPrinter>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QSpinBox;
class QTimer;

namespace varnok::report {

class ReportLayout;

// The message box of the preview and of printing. Tests put a recorder here so nothing
// waits for a click; an empty function restores the standard warning box.
using MessageFunction = std::function<void(QWidget *parent, const QString &title, const QString &text)>;
void setMessageFunction(MessageFunction f);
void showMessage(QWidget *parent, const QString &title, const QString &text);

// A long step of the preview (laying out the rest of a long report before a print, a save or
// the last page; reading a large report file) shows how far it is, with «Отмена»; Esc
// cancels as well. A cancelled step leaves the preview as it was before the step. Tests put a
// function here that answers for the user (false: cancel); an empty function restores the
// progress window.
using ProgressFunction = std::function<bool(QWidget *parent, const QString &text, qint64 done, qint64 total)>;
void setProgressFunction(ProgressFunction f);

// The main window registers the plain-text export; the save dialog offers "Text file" only
// while that owner exists.
void registerTextExport(QObject *owner);
void unregisterTextExport();
bool textExportRegistered();

// The kinds of file the preview saves. A new one is a value here and a line in the table of
// saveTypes().
enum class SaveFormat { Report, Text, Pdf, Xlsx, Csv };

struct SaveType {
    SaveFormat format;
    QString filter;    // as the save dialog lists it
    QString extension; // the extension of a name that asks for it, compared without case
    std::function<bool(const ReportDocument &, const QString &fileName, QString *error)> write;
    // The spreadsheets are written from the report's rows, not its pages: from the job.
    std::function<bool(const ReportJob &, const QString &fileName, QString *error)> writeRows;
};
// Every type the preview can write, in the order its save dialog lists them.
const std::vector<SaveType> &allSaveTypes();
// Those the save dialog offers now: the text file only while its export is registered.
std::vector<SaveType> saveTypes();
// The type a name typed in the save dialog asks for: its extension decides. A name without
// an extension the dialog offers (none, or "за 18.02.2003") takes the selected filter's type
// and has that type's extension added. None only if the filter is unknown as well.
std::optional<SaveType> saveTypeFor(QString *fileName, const QString &selectedFilter);

// The preview's file dialogs. Tests put a function here that answers for the user; an
// empty function restores the standard dialogs. The function returns the chosen name (empty:
// cancelled) and may change *selectedFilter.
struct FileDialogRequest {
    bool save = false;
    QString caption;
    QString folder;
    QString filters; // separated by ";;"
};
using FileDialogFunction = std::function<QString(QWidget *parent, const FileDialogRequest &request, QString *selectedFilter)>;
void setFileDialogFunction(FileDialogFunction f);

// The pages a print sends, as indexes: pages fromPage..toPage (counted from 1; 0 and 0 for
// all), `copies` times over, whole sets one after another when collated, else each page its
// copies in a row.
std::vector<int> printSequence(int pageCount, int fromPage, int toPage, int copies, bool collate);

// The printer chosen last in a print dialog, remembered between runs; prints without a dialog
// go there while it is installed, else to the system's default printer.
void usePrinterChosenLast(QPrinter &printer);
void rememberPrinterChosen(const QPrinter &printer);

// The preview's print dialog. Tests put a function here that answers for the user (it may set
// the printer up, e.g. to write a PDF); an empty function restores the standard dialog.
// True: print.
using PrintDialogFunction = std::function<bool(QWidget *parent, QPrinter &printer, int pageCount)>;
void setPrintDialogFunction(PrintDialogFunction f);

// Prints on the printer chosen last (or the given one) without a dialog, with a progress
// window, honouring the printer's page range and copies. With no printer installed it says
// so instead. True if all was printed.
bool printDocument(const ReportDocument &doc, QPrinter *printer = nullptr, QWidget *parent = nullptr,
                   std::optional<QPageSize::PageSizeId> paper = std::nullopt);
bool printReport(const ReportJob &job, QWidget *parent = nullptr);
bool printReport(const Report &report, ReportDataReader *reader, QWidget *parent = nullptr);

// Shows the job in a preview window and returns once the user has closed it; the event loop
// keeps running meanwhile, so the other windows stay usable.
void previewReport(const ReportJob &job, QWidget *parent = nullptr);
void previewReport(const Report &report, ReportDataReader *reader, QWidget *parent = nullptr);

// Pages one under another; paints only the pages in view, straight from the page list.
class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Zoom { WholePage, PageWidth, Fixed };
    explicit PageView(QWidget *parent = nullptr);

    void setDocument(const ReportDocument *doc); // re-read whenever its page count grows
    void pagesChanged();
    void setZoomMode(Zoom mode);
    void setScale(double devicePixelsPerUnit);
    Zoom zoomMode() const { return mode_; }
    double scale() const { return scale_; }
    double actualSizeScale() const; // 100 %
    int currentPage() const;
    void showPage(int index);
    bool painted() const { return painted_; } // has painted at least once

signals:
    void currentPageChanged(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    int pageAt(int y) const;

    const ReportDocument *doc_ = nullptr;
    Zoom mode_ = Zoom::PageWidth;
    double scale_ = 0.03;
    std::vector<int> tops_; // page tops in view pixels, one more than pages (the end)
    int maxWidth_ = 0;
    int lastCurrent_ = -1;
    int current_ = 0;
    bool programmatic_ = false;
    bool painted_ = false;
};

class PreviewWindow : public QMainWindow {
    Q_OBJECT
public:
    using SaveFormat = report::SaveFormat;

    explicit PreviewWindow(const ReportJob &job, QWidget *parent = nullptr);
    explicit PreviewWindow(ReportDocument doc, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    const ReportDocument &document() const;
    int pageCount() const;
    int currentPage() const;
    bool layoutFinished() const; // nothing more will be laid out: the end was reached, or a read failed
    bool layoutFailed() const { return failed_; }
    // Lays out what is left, with a progress window the user may cancel; false if cancelled
    // or if the report's data could not be read to its end.
    bool finishLayout();
    PageView *view() const { return view_; }

    bool saveTo(const QString &fileName, SaveFormat format);
    bool openFile(const QString &fileName);

public slots:
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void zoomWholePage();
    void zoomPageWidth();
    void zoomActual();
    void zoomIn();
    void zoomOut();
    void pageSetup();
    void print();
    void save();
    void open();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void build();
    void addKeys();
    void restoreSizeAndZoom();
    void rememberSizeAndZoom() const;
    void layoutSome();
    bool stepLayout(); // one record more; false at the end or once a read failed
    void updatePageInfo();

    ReportJob job_;
    std::unique_ptr<ReportLayout> layout_;
    ReportDocument loaded_;
    PageView *view_ = nullptr;
    QSpinBox *pageBox_ = nullptr;
    QLabel *pageCountLabel_ = nullptr;
    QTimer *idle_ = nullptr;
    bool failed_ = false;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace varnok::report
