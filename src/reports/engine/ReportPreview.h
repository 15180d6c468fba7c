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

// The main window registers the plain-text export; the save dialog offers "Text file" only
// while that owner exists.
void registerTextExport(QObject *owner);
void unregisterTextExport();
bool textExportRegistered();

// Prints every page on the current printer (or the given one) without a dialog, with a
// progress window. With no printer installed it says so instead. True if all was printed.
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
};

class PreviewWindow : public QMainWindow {
    Q_OBJECT
public:
    enum class SaveFormat { Report, Text, Pdf };

    explicit PreviewWindow(const ReportJob &job, QWidget *parent = nullptr);
    explicit PreviewWindow(ReportDocument doc, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    const ReportDocument &document() const;
    int pageCount() const;
    int currentPage() const;
    bool layoutFinished() const;
    void finishLayout();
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
    void layoutSome();
    void updatePageInfo();

    ReportJob job_;
    std::unique_ptr<ReportLayout> layout_;
    ReportDocument loaded_;
    PageView *view_ = nullptr;
    QSpinBox *pageBox_ = nullptr;
    QLabel *pageCountLabel_ = nullptr;
    QTimer *idle_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace varnok::report
