/*
 * Shows a laid-out report in a scrolling window and sends it on to a printer or a file, or
 * replaces it with a report read from disk. PreviewWindow owns the pages: they either grow inside
 * layout_ while a timer runs it in short slices, or sit complete in loaded_. PageView holds just a
 * pointer to them, so it has to be told when pages are added (pagesChanged) or the document is
 * swapped (setDocument). Printing, saving and going to the last page first run finishLayout() and
 * give up when it returns false. File, print and message dialogs can be replaced by functions kept
 * in static variables.
 */
#include "ReportPreview.h"

#include "ReportFile.h"
#include "ReportLayout.h"
#include "ReportRender.h"
#include "ReportTable.h"
#include "UserSettings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPainter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>

namespace varnok::report {
namespace {

// Returned by reference so that the setter can assign to it. A local static is built on first use,
// so a setter may run before this file's own globals are initialised. An empty function means the
// real Qt dialog is used.
MessageFunction &messageFunction()
{
    static MessageFunction f;
    return f;
}

// QPointer turns null when the object it watches is destroyed, so text export withdraws itself
// with its owner even if unregisterTextExport() was not called.
QPointer<QObject> &textExportOwner()
{
    static QPointer<QObject> owner;
    return owner;
}

FileDialogFunction &fileDialogFunction()
{
    static FileDialogFunction f;
    return f;
}

// The replacement function, when set, serves both the save and the open case and tells them apart
// by request.save. An empty result means the user cancelled; selectedFilter carries the
// preselected filter in and the chosen one out.
QString askFileName(QWidget *parent, const FileDialogRequest &request, QString *selectedFilter)
{
    if (fileDialogFunction())
        return fileDialogFunction()(parent, request, selectedFilter);
    return request.save
        ? QFileDialog::getSaveFileName(parent, request.caption, request.folder, request.filters, selectedFilter)
        : QFileDialog::getOpenFileName(parent, request.caption, request.folder, request.filters, selectedFilter);
}

// Folders remembered for the two dialogs of the preview.
const QString saveDialog = QStringLiteral("reportSave");
const QString openDialog = QStringLiteral("reportOpen");

// Also used as the margin above the first page and at the sides, which is why the fit calculations
// subtract it twice.
constexpr int pageGap = 12; // view pixels between pages
const QString reportFilter = QStringLiteral("Отчёт Varnok (*.vrp)");
const QString textFilter = QStringLiteral("Text file (*.TXT)");
const QString pdfFilter = QStringLiteral("Документ PDF (*.pdf)");
const QString xlsxFilter = QStringLiteral("Книга Excel (*.xlsx)");
const QString csvFilter = QStringLiteral("CSV (*.csv)");

} // namespace

// Each entry fills exactly one of its two writers: the first takes the laid-out pages, the second
// takes the job and writes its rows as a table. saveTo() picks between them by testing whether
// writeRows is set, so a new entry must leave the unused one empty. The order here is the order of
// the filters in the save dialog, and the first entry is the preselected one.
const std::vector<SaveType> &allSaveTypes()
{
    static const std::vector<SaveType> types = {
        {SaveFormat::Report, reportFilter, QString::fromLatin1(reportfile::extension()),
         [](const ReportDocument &doc, const QString &name, QString *error) {
             return reportfile::save(doc, name, error);
         },
         {}},
        {SaveFormat::Text, textFilter, QStringLiteral("TXT"), exportText, {}},
        {SaveFormat::Pdf, pdfFilter, QStringLiteral("pdf"), exportPdf, {}},
        {SaveFormat::Xlsx, xlsxFilter, QStringLiteral("xlsx"), {},
         [](const ReportJob &job, const QString &name, QString *error) {
             return saveSpreadsheet(job, name, SpreadsheetKind::Xlsx, error);
         }},
        {SaveFormat::Csv, csvFilter, QStringLiteral("csv"), {},
         [](const ReportJob &job, const QString &name, QString *error) {
             return saveSpreadsheet(job, name, SpreadsheetKind::Csv, error);
         }},
    };
    return types;
}

// Built anew on each call because the text entry comes and goes with its registration.
std::vector<SaveType> saveTypes()
{
    std::vector<SaveType> out;
    for (const SaveType &t : allSaveTypes())
        if (t.format != SaveFormat::Text || textExportRegistered())
            out.push_back(t);
    return out;
}

// A known extension in the name wins over the filter: "a.PDF" with the CSV filter is saved as PDF
// and keeps its name. Otherwise the filter decides and its extension is appended: "a" becomes
// "a.csv", and "sales.v2" becomes "sales.v2.csv" because "v2" is no known type. Only offered types
// count, so "a.txt" without text export and with the PDF filter becomes "a.txt.pdf". The result is
// empty when neither the name nor the filter matches.
std::optional<SaveType> saveTypeFor(QString *fileName, const QString &selectedFilter)
{
    const std::vector<SaveType> offered = saveTypes();
    const QString suffix = QFileInfo(*fileName).suffix();
    for (const SaveType &t : offered)
        if (!suffix.isEmpty() && suffix.compare(t.extension, Qt::CaseInsensitive) == 0)
            return t;
    for (const SaveType &t : offered)
        if (t.filter == selectedFilter) {
            *fileName += u'.' + t.extension;
            return t;
        }
    return std::nullopt;
}

void setFileDialogFunction(FileDialogFunction f) { fileDialogFunction() = std::move(f); }

namespace {

ProgressFunction &progressFunction()
{
    static ProgressFunction f;
    return f;
}

// The progress of one long step: a window comes up only when the step takes longer than a
// moment, and stays until the step ends.
class LongStep {
public:
    // The clock starts with the step itself, so the delay before the window appears covers work
    // done before the first update().
    LongStep(QWidget *parent, const QString &title) : parent_(parent), title_(title) { since_.start(); }

    // False once the user has cancelled.
    bool update(const QString &text, qint64 done, qint64 total)
    {
        // A replacement function gets every update at once, without the delay, and its answer
        // decides whether the step goes on.
        if (progressFunction())
            return progressFunction()(parent_, text, done, total);
        // Steps shorter than 300 ms finish without a window flashing up.
        if (!dialog_ && since_.elapsed() < 300)
            return true;
        if (!dialog_) {
            dialog_ = std::make_unique<QProgressDialog>(text, QStringLiteral("Отмена"), 0, 1000, parent_);
            dialog_->setWindowTitle(title_);
            dialog_->setWindowModality(Qt::WindowModal);
            // The waiting has been done above, so Qt's own delay is switched off. Without
            // auto-close and auto-reset the dialog stays up until this object is destroyed.
            dialog_->setMinimumDuration(0);
            dialog_->setAutoClose(false);
            dialog_->setAutoReset(false);
        }
        dialog_->setLabelText(text);
        // Without a known end the bar only shows that work goes on.
        dialog_->setMaximum(total > 0 ? 1000 : 0);
        // Progress is scaled to thousandths: 5 of 8 gives 625. The cap of 999 keeps the bar short
        // of its end until the step is really over, even when done equals total.
        dialog_->setValue(total > 0 ? int(std::clamp<qint64>(done * 1000 / total, 0, 999)) : 0);
        // Lets the dialog repaint and receive a click on its cancel button. Timers run here too,
        // so the background layout may advance, or fail, inside this call.
        QCoreApplication::processEvents();
        return !dialog_->wasCanceled();
    }

private:
    QWidget *parent_;
    QString title_;
    QElapsedTimer since_;
    std::unique_ptr<QProgressDialog> dialog_;
};

} // namespace

void setProgressFunction(ProgressFunction f) { progressFunction() = std::move(f); }

namespace {

PrintDialogFunction &printDialogFunction()
{
    static PrintDialogFunction f;
    return f;
}

const QString printerKey = QStringLiteral("printing/printer");

// A printer already directed to a file passes, since it needs no installed device.
bool noPrinterInstalled(const QPrinter &printer)
{
    // Without a native printer Qt quietly turns the printer into a PDF writer with no file.
    return printer.outputFileName().isEmpty() && QPrinterInfo::availablePrinters().isEmpty();
}

void sayNoPrinter(QWidget *parent)
{
    showMessage(parent, QStringLiteral("Печать"),
                QStringLiteral("Не установлен ни один принтер. Установите принтер в системе "
                               "и повторите печать."));
}

} // namespace

void setPrintDialogFunction(PrintDialogFunction f) { printDialogFunction() = std::move(f); }

// Returns zero-based page indices in the order they are painted. Pages 2 to 3 in two copies give
// 1, 2, 1, 2 when collated and 1, 1, 2, 2 when not. A range of 0 to 0 means all pages, and a range
// that starts past its end or past the last page gives an empty list.
std::vector<int> printSequence(int pageCount, int fromPage, int toPage, int copies, bool collate)
{
    int first = 1, last = pageCount;
    if (fromPage > 0 || toPage > 0) {
        // One open end is allowed: a missing start means page 1, a missing end means the last
        // page. Ends outside the document are pulled back into it.
        first = qMax(1, fromPage);
        last = qMin(pageCount, toPage > 0 ? toPage : pageCount);
    }
    std::vector<int> out;
    copies = qMax(1, copies);
    if (collate) {
        for (int c = 0; c < copies; ++c)
            for (int i = first; i <= last; ++i)
                out.push_back(i - 1);
    } else {
        for (int i = first; i <= last; ++i)
            for (int c = 0; c < copies; ++c)
                out.push_back(i - 1);
    }
    return out;
}

// The stored name is checked against the installed printers first; if that printer has been
// removed, the QPrinter keeps the one it was created with.
void usePrinterChosenLast(QPrinter &printer)
{
    const QString name = userSetting(printerKey).toString();
    if (!name.isEmpty() && !QPrinterInfo::printerInfo(name).isNull())
        printer.setPrinterName(name);
}

void rememberPrinterChosen(const QPrinter &printer)
{
    // A print to a file names no printer; the one chosen before stays remembered.
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty())
        setUserSetting(printerKey, printer.printerName());
}

void setMessageFunction(MessageFunction f) { messageFunction() = std::move(f); }

void showMessage(QWidget *parent, const QString &title, const QString &text)
{
    if (messageFunction())
        messageFunction()(parent, title, text);
    else
        QMessageBox::warning(parent, title, text);
}

void registerTextExport(QObject *owner) { textExportOwner() = owner; }
void unregisterTextExport() { textExportOwner() = nullptr; }
bool textExportRegistered() { return !textExportOwner().isNull(); }

// Without a printer given, it prints on the one remembered from last time and asks nothing. The
// result is false when no printer is installed, when painting fails and when the user cancels; a
// document without pages counts as printed.
bool printDocument(const ReportDocument &doc, QPrinter *printer, QWidget *parent,
                   std::optional<QPageSize::PageSizeId> paper)
{
    // Keeps the temporary printer alive until the function returns; `printer` merely points at it.
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
        usePrinterChosenLast(*printer);
    }
    if (noPrinterInstalled(*printer)) {
        sayNoPrinter(parent);
        return false;
    }
    if (doc.pages.empty())
        return true;
    // Item positions are measured from the corner of the page, so the painter's origin has to be
    // the corner of the paper and not that of the printable area.
    printer->setFullPage(true);
    printer->setDocName(doc.title.isEmpty() ? QStringLiteral("Varnok") : doc.title);
    if (paper)
        printer->setPageSize(QPageSize(*paper));
    // A printer that makes copies itself gets each page once; for the others (a PDF file)
    // the copies are painted here.
    const bool range = printer->printRange() == QPrinter::PageRange;
    // The printer's from and to values count only when a page range was actually chosen; otherwise
    // 0, 0 asks for all pages. Two pages in three collated copies on a printer that cannot repeat
    // them give six entries, and the progress bar below counts those entries, not the pages of the
    // document.
    const std::vector<int> pages =
        printSequence(doc.pageCount(), range ? printer->fromPage() : 0, range ? printer->toPage() : 0,
                      printer->supportsMultipleCopies() ? 1 : printer->copyCount(), printer->collateCopies());
    QProgressDialog progress(QStringLiteral("Печать отчёта..."), QStringLiteral("Отмена"), 0,
                             int(pages.size()), parent);
    progress.setWindowTitle(QStringLiteral("Печать"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    bool cancelled = false;
    // For a window-modal QProgressDialog setValue() also processes events, so the cancel state
    // read right after it is current. Cancelling is kept in its own variable so that the result is
    // false whatever paintPages() returns for a stopped run.
    const bool ok = paintPages(doc, *printer, pages, [&](int done) {
        progress.setValue(done);
        cancelled = progress.wasCanceled();
        return !cancelled;
    });
    if (!ok)
        showMessage(parent, QStringLiteral("Печать"),
                    QStringLiteral("Не удалось напечатать отчёт на принтере «%1».")
                        .arg(printer->printerName()));
    return ok && !cancelled;
}

bool printReport(const ReportJob &job, QWidget *parent)
{
    // The laid-out document is a temporary that lives until printDocument() returns.
    return printDocument(layoutReport(job), nullptr, parent, job.printerPaper);
}

bool printReport(const Report &report, ReportDataReader *reader, QWidget *parent)
{
    return printReport(ReportJob(report, reader), parent);
}

// Blocks the caller until the window is gone. Closing deletes the window, its destroyed signal
// ends the local loop, and events go on being served meanwhile.
void previewReport(const ReportJob &job, QWidget *parent)
{
    auto *w = new PreviewWindow(job, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    QEventLoop loop;
    QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    w->show();
    loop.exec();
}

void previewReport(const Report &report, ReportDataReader *reader, QWidget *parent)
{
    // The temporary job outlives the window, because this call returns only after the preview has
    // been destroyed.
    previewReport(ReportJob(report, reader), parent);
}

// ---- PageView

PageView::PageView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

// Stores the pointer, not a copy: the document must stay alive and in place until another one is
// set. Resetting lastCurrent_ to -1 makes the next move report its page even if the number is the
// same as before. A null document is shown as an empty view.
void PageView::setDocument(const ReportDocument *doc)
{
    doc_ = doc;
    lastCurrent_ = -1;
    current_ = 0;
    relayout();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

// For pages appended to the same document. Scroll position and current page are kept, and since
// fitting looks at the first page alone, later pages do not alter the zoom by their size.
void PageView::pagesChanged()
{
    relayout();
    viewport()->update();
}

// Pixels per hundredth of a millimetre, an inch being 2540 of them. At 96 dpi this is about
// 0.0378, so a page 21000 units wide takes about 794 pixels.
double PageView::actualSizeScale() const { return logicalDpiX() / 2540.0; }

void PageView::setZoomMode(Zoom mode)
{
    // Read before relayout(), because a changed scroll range may move the scroll bar and with it
    // the current page.
    const int page = currentPage();
    mode_ = mode;
    relayout();
    showPage(page);
}

void PageView::setScale(double s)
{
    const int page = currentPage();
    mode_ = Zoom::Fixed;
    // At 96 dpi these limits are roughly 5 % and 1300 % of the actual size.
    scale_ = qBound(0.002, s, 0.5);
    relayout();
    showPage(page);
}

// Recomputes the scale for the fitting modes, then the pixel position of each page and the scroll
// ranges. It has to run after any change of document, page count, zoom or viewport size, since
// painting and pageAt() rely on tops_.
void PageView::relayout()
{
    const int n = doc_ ? doc_->pageCount() : 0;
    if (mode_ != Zoom::Fixed && n > 0) {
        const ReportPage &p = doc_->pages.front();
        // In a viewport of 824 x 618 a page of 21000 x 29700 gives 800 / 21000 = 0.038 by width
        // and 594 / 29700 = 0.02 by height; the whole page needs the smaller, 0.02. The guard of 1
        // avoids dividing by zero, and the lower limit of 0.002 also catches a viewport smaller
        // than its margins.
        const double byWidth = double(viewport()->width() - 2 * pageGap) / qMax(1, p.width);
        const double byHeight = double(viewport()->height() - 2 * pageGap) / qMax(1, p.height);
        scale_ = qMax(0.002, mode_ == Zoom::PageWidth ? byWidth : qMin(byWidth, byHeight));
    }
    // One entry more than there are pages: the last holds the end of the content. Two pages 400
    // pixels high give 12, 424 and 836, and a viewport of 600 can then scroll by 236.
    tops_.assign(size_t(n) + 1, 0);
    maxWidth_ = 0;
    int y = pageGap;
    for (int i = 0; i < n; ++i) {
        tops_[size_t(i)] = y;
        const ReportPage &p = doc_->pages[size_t(i)];
        y += int(std::lround(p.height * scale_)) + pageGap;
        maxWidth_ = qMax(maxWidth_, int(std::lround(p.width * scale_)));
    }
    tops_[size_t(n)] = y;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, qMax(0, y - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, qMax(0, maxWidth_ + 2 * pageGap - viewport()->width()));
}

// Returns -1 when there are no pages. A position in the gap below a page belongs to that page, one
// above the first page to page 0, and one beyond the end to the last page: with tops 12, 424 and
// end 836, y = 420 gives 0 and y = 900 gives 1.
int PageView::pageAt(int y) const
{
    if (tops_.size() < 2)
        return -1;
    auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
    return qMax(0, int(it - tops_.begin()) - 1);
}

int PageView::currentPage() const
{
    // The stored index is limited to the pages present; an empty view answers 0, so callers must
    // check the page count themselves.
    return doc_ && doc_->pageCount() > 0 ? qMin(current_, doc_->pageCount() - 1) : 0;
}

void PageView::showPage(int index)
{
    // Also absorbs the -1 that callers get from pageCount() - 1 when there are no pages.
    if (index < 0 || size_t(index) + 1 >= tops_.size())
        return;
    current_ = index;
    // The last pages may not scroll to the top; the page asked for stays the current one.
    programmatic_ = true;
    // Moving the bar calls scrollContentsBy() at once, which would work out the current page from
    // the position; programmatic_ stops it from overwriting the page just asked for.
    verticalScrollBar()->setValue(tops_[size_t(index)] - pageGap);
    programmatic_ = false;
    viewport()->update();
    if (current_ != lastCurrent_) {
        lastCurrent_ = current_;
        emit currentPageChanged(current_);
    }
}

void PageView::paintEvent(QPaintEvent *)
{
    // Read by PreviewWindow::layoutSome(), which holds back the background layout until this has
    // happened once.
    painted_ = true;
    QPainter p(viewport());
    if (!doc_ || doc_->pages.empty())
        return;
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    const int viewW = viewport()->width();
    const PagePainter painter(*doc_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Starts at the page under the top edge and stops below the bottom one, so painting costs the
    // same for ten pages as for ten thousand.
    for (int i = qMax(0, pageAt(top)); i < doc_->pageCount(); ++i) {
        const int y = tops_[size_t(i)] - top;
        if (y > viewport()->height())
            break;
        const ReportPage &page = doc_->pages[size_t(i)];
        const int w = int(std::lround(page.width * scale_));
        const int h = int(std::lround(page.height * scale_));
        // Centres a page that fits, otherwise starts it at the margin and follows the horizontal
        // scroll: a page of 420 pixels in a view of 824 begins at 202.
        const int x = qMax(pageGap, (viewW - w) / 2) - left;
        p.fillRect(QRect(x + 3, y + 3, w, h), QColor(0, 0, 0, 80));
        p.fillRect(QRect(x, y, w, h), Qt::white);
        p.save();
        p.setClipRect(QRect(x, y, w, h));
        // Shift first, then scale: x and y are pixels, while the painter works in hundredths of a
        // millimetre.
        p.translate(x, y);
        p.scale(scale_, scale_);
        painter.paint(p, i);
        p.restore();
    }
}

void PageView::resizeEvent(QResizeEvent *e)
{
    const int page = currentPage();
    QAbstractScrollArea::resizeEvent(e);
    relayout();
    // With a fitted zoom the page heights change, so the old offset would land on another page. A
    // fixed zoom keeps its offset.
    if (mode_ != Zoom::Fixed)
        showPage(page);
}

void PageView::scrollContentsBy(int, int)
{
    viewport()->update();
    if (programmatic_)
        return;
    // The page a third of the way down the view counts as current. With tops 12 and 424 and a view
    // 600 high, scrolling to 200 looks at 400 and stays on the first page; scrolling to 230 looks
    // at 430 and reports the second.
    current_ = qMax(0, pageAt(verticalScrollBar()->value() + viewport()->height() / 3));
    const int page = current_;
    if (page != lastCurrent_) {
        lastCurrent_ = page;
        emit currentPageChanged(page);
    }
}

// ---- PreviewWindow

PreviewWindow::PreviewWindow(const ReportJob &job, QWidget *parent)
    : QMainWindow(parent)
    , job_(job)
    , layout_(std::make_unique<ReportLayout>(job_))
{
    // The first page is laid out now; the rest while the user looks at it.
    layout_->layoutPages(1);
    // Comes after the first page is laid out, so that the title and a page to fit the zoom to are
    // already there.
    build();
    idle_ = new QTimer(this);
    // An interval of 0 fires whenever the event loop has nothing else waiting, so input and
    // painting get their turn between slices.
    idle_->setInterval(0);
    connect(idle_, &QTimer::timeout, this, &PreviewWindow::layoutSome);
    if (!layout_->finished())
        idle_->start();
}

// A finished document needs no layout and no timer. The absent layout_ makes layoutFinished() true
// and makes saveTo() refuse the table formats.
PreviewWindow::PreviewWindow(ReportDocument doc, QWidget *parent)
    : QMainWindow(parent)
    , loaded_(std::move(doc))
{
    build();
}

PreviewWindow::~PreviewWindow() = default;

// The reference goes stale when openFile() replaces the document; the view is given the new
// address there.
const ReportDocument &PreviewWindow::document() const
{
    return layout_ ? layout_->document() : loaded_;
}

int PreviewWindow::pageCount() const { return document().pageCount(); }
int PreviewWindow::currentPage() const { return view_->currentPage(); }
// A failed layout counts as finished, because no further pages will come.
bool PreviewWindow::layoutFinished() const { return !layout_ || layout_->finished() || failed_; }

// The rows are read while the pages are laid out: a read that fails (the temporary store full,
// the connection gone) ends the layout with what it has and is told once.
bool PreviewWindow::stepLayout()
{
    if (failed_)
        return false;
    try {
        return layout_->step();
    } catch (const std::exception &e) {
        // Set, and the timer stopped, before the message is shown: a message box runs its own
        // event loop, and the layout must not be entered again from there.
        failed_ = true;
        if (idle_)
            idle_->stop();
        view_->pagesChanged();
        updatePageInfo();
        showMessage(this, windowTitle(),
                    QStringLiteral("Отчёт построен не до конца: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

// True means that every page is laid out; failure and cancelling both give false, and the caller
// then drops its command. The work runs in slices of 50 ms so that the page count and the cancel
// button stay alive.
bool PreviewWindow::finishLayout()
{
    if (failed_)
        return false;
    if (!layout_ || layout_->finished())
        return true;
    LongStep progress(this, QStringLiteral("Разметка отчёта"));
    // The pages are not known in advance: the bar only shows that the layout goes on.
    while (!layout_->finished()) {
        // The failure may come from the slice below or from the timer running inside update();
        // without this test the loop would not end, since a failed layout does not become
        // finished.
        if (failed_)
            return false;
        if (!progress.update(QStringLiteral("Размечено страниц: %1").arg(layout_->completePages()), 0, 0)) {
            // What is laid out stays, the rest follows in the background as before.
            view_->pagesChanged();
            updatePageInfo();
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 50 && stepLayout()) {
        }
    }
    if (idle_)
        idle_->stop();
    view_->pagesChanged();
    updatePageInfo();
    return true;
}

void PreviewWindow::layoutSome()
{
    // The first page reaches the screen before the rest is laid out.
    if (isVisible() && !view_->painted())
        return;
    QElapsedTimer t;
    t.start();
    // Slices of 30 ms keep scrolling and typing responsive while pages are added.
    while (t.elapsed() < 30 && stepLayout()) {
    }
    if (layoutFinished())
        idle_->stop();
    view_->pagesChanged();
    updatePageInfo();
}

// The order matters: the view comes before its zoom is restored, and the page box and label come
// before the connections and updatePageInfo(), which use them.
void PreviewWindow::build()
{
    setWindowTitle(document().title.isEmpty()
                       ? QStringLiteral("Предварительный просмотр")
                       : QStringLiteral("Предварительный просмотр — %1").arg(document().title));
    view_ = new PageView(this);
    setCentralWidget(view_);
    view_->setDocument(&document());
    restoreSizeAndZoom();

    QToolBar *bar = addToolBar(QStringLiteral("Просмотр"));
    bar->setMovable(false);
    bar->addAction(QStringLiteral("Целая страница"), this, &PreviewWindow::zoomWholePage);
    bar->addAction(QStringLiteral("По ширине"), this, &PreviewWindow::zoomPageWidth);
    bar->addAction(QStringLiteral("100 %"), this, &PreviewWindow::zoomActual);
    bar->addSeparator();
    QStyle *st = style();
    bar->addAction(st->standardIcon(QStyle::SP_MediaSkipBackward), QStringLiteral("Первая страница"),
                   this, &PreviewWindow::firstPage);
    bar->addAction(st->standardIcon(QStyle::SP_MediaSeekBackward),
                   QStringLiteral("Предыдущая страница"), this, &PreviewWindow::previousPage);
    pageBox_ = new QSpinBox(bar);
    pageBox_->setMinimum(1);
    // Typing 12 jumps once, when the entry is finished, and not to page 1 on the way.
    pageBox_->setKeyboardTracking(false);
    bar->addWidget(pageBox_);
    pageCountLabel_ = new QLabel(bar);
    bar->addWidget(pageCountLabel_);
    bar->addAction(st->standardIcon(QStyle::SP_MediaSeekForward),
                   QStringLiteral("Следующая страница"), this, &PreviewWindow::nextPage);
    bar->addAction(st->standardIcon(QStyle::SP_MediaSkipForward),
                   QStringLiteral("Последняя страница"), this, &PreviewWindow::lastPage);
    bar->addSeparator();
    bar->addAction(QStringLiteral("Параметры страницы"), this, &PreviewWindow::pageSetup);
    bar->addAction(QStringLiteral("Печать"), this, &PreviewWindow::print);
    bar->addAction(QStringLiteral("Сохранить"), this, &PreviewWindow::save);
    bar->addAction(QStringLiteral("Открыть"), this, &PreviewWindow::open);
    bar->addSeparator();
    bar->addAction(QStringLiteral("Закрыть"), this, &QWidget::close);

    // Separators and embedded widgets have no text and are passed over.
    for (QAction *a : bar->actions())
        if (!a->text().isEmpty())
            a->setToolTip(a->text());
    // Page arrows show their icons (names in tooltips); the other commands their captions.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) {
        // Entering the number of the current page must not throw the view back to the top of that
        // page.
        if (v - 1 != view_->currentPage())
            view_->showPage(v - 1);
    });
    connect(view_, &PageView::currentPageChanged, this, [this] { updatePageInfo(); });
    addKeys();
    updatePageInfo();
}

void PreviewWindow::addKeys()
{
    // Makes an action per command on the window itself, so the keys work wherever the focus is
    // inside the window, apart from the toolbar buttons.
    auto keys = [this](const QList<QKeySequence> &seqs, void (PreviewWindow::*slot)()) {
        auto *a = new QAction(this);
        a->setShortcuts(seqs);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
    };
    keys({QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Home)}, &PreviewWindow::firstPage);
    keys({QKeySequence(Qt::Key_End), QKeySequence(Qt::CTRL | Qt::Key_End)}, &PreviewWindow::lastPage);
    keys({QKeySequence(Qt::Key_PageUp)}, &PreviewWindow::previousPage);
    keys({QKeySequence(Qt::Key_PageDown)}, &PreviewWindow::nextPage);
    keys({QKeySequence(Qt::CTRL | Qt::Key_P)}, &PreviewWindow::print);
    keys({QKeySequence(Qt::CTRL | Qt::Key_S)}, &PreviewWindow::save);
    // Ctrl++ is typed as Ctrl+= on most keyboards without the keypad.
    keys({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, &PreviewWindow::zoomIn);
    keys({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, &PreviewWindow::zoomOut);
    // Done by hand because close() belongs to QWidget and returns bool, which does not fit the
    // slot type taken by the helper above.
    auto *close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
}

namespace {

const QString sizeKey = QStringLiteral("preview/size");
const QString zoomKey = QStringLiteral("preview/zoom");
const QString percentKey = QStringLiteral("preview/percent");

} // namespace

// The size the user left the preview at (900 x 1000 the first time), never larger than the
// screen's free area, and the zoom they chose.
void PreviewWindow::restoreSizeAndZoom()
{
    QSize want = userSetting(sizeKey, QSize(900, 1000)).toSize();
    // A stored value that is not a size converts to an invalid one.
    if (!want.isValid())
        want = QSize(900, 1000);
    // The preview opens on the screen its parent is on, or on the primary one without a parent.
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect free = screen->availableGeometry();
        // The window's frame and title bar come on top of its size.
        const QSize frame(8, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
        // With a free area of 1280 x 720 and a title bar of 30, the frame is 8 x 38, so 900 x 1000
        // becomes 900 x 682, placed at 186, 0. The minimum of 320 x 240 is applied last and
        // therefore wins.
        want = want.boundedTo(free.size() - frame).expandedTo(QSize(320, 240));
        move(free.left() + qMax(0, (free.width() - want.width() - frame.width()) / 2),
             free.top() + qMax(0, (free.height() - want.height() - frame.height()) / 2));
    }
    resize(want);
    // Any other value, including "width" or none at all, leaves the view in the mode it starts
    // with. A damaged percentage reads as 0 and is raised to the lower limit by setScale().
    const QString zoom = userSetting(zoomKey).toString();
    if (zoom == QLatin1String("whole"))
        view_->setZoomMode(PageView::Zoom::WholePage);
    else if (zoom == QLatin1String("fixed"))
        view_->setScale(view_->actualSizeScale() * userSetting(percentKey, 100.0).toDouble() / 100.0);
}

void PreviewWindow::rememberSizeAndZoom() const
{
    // For a maximised window the size it would return to is stored, so the next preview does not
    // open as a normal window as large as the screen.
    setUserSetting(sizeKey, isMaximized() || isFullScreen() ? normalGeometry().size() : size());
    switch (view_->zoomMode()) {
    case PageView::Zoom::WholePage:
        setUserSetting(zoomKey, QStringLiteral("whole"));
        break;
    case PageView::Zoom::PageWidth:
        setUserSetting(zoomKey, QStringLiteral("width"));
        break;
    case PageView::Zoom::Fixed:
        // As a share of the actual size, so a screen of another density shows the same.
        setUserSetting(zoomKey, QStringLiteral("fixed"));
        // One step of zooming in from the actual size is stored as 125.
        setUserSetting(percentKey, view_->scale() / view_->actualSizeScale() * 100.0);
        break;
    }
}

void PreviewWindow::updatePageInfo()
{
    const int n = pageCount();
    // Setting the range or the value would otherwise emit valueChanged and scroll the view back
    // from here. The maximum goes first because the box limits its value to it.
    const QSignalBlocker block(pageBox_);
    pageBox_->setMaximum(qMax(1, n));
    pageBox_->setValue(qMax(0, view_->currentPage()) + 1);
    // The ellipsis marks a count that may still grow, or that stopped short because the layout
    // failed.
    pageCountLabel_->setText(layoutFinished() && !failed_ ? QStringLiteral(" из %1 ").arg(n)
                                              : QStringLiteral(" из %1… ").arg(n));
}

void PreviewWindow::firstPage()
{
    view_->showPage(0);
    updatePageInfo();
}

void PreviewWindow::previousPage()
{
    view_->showPage(qMax(0, view_->currentPage() - 1));
    updatePageInfo();
}

void PreviewWindow::nextPage()
{
    if (layout_ && !layout_->finished()) {
        // The argument is a number of pages, not an index: from index 3 the next page is index 4,
        // which needs five pages. pagesChanged() must follow before showPage(), which ignores
        // pages the view has no position for.
        layout_->layoutPages(view_->currentPage() + 2);
        view_->pagesChanged();
    }
    view_->showPage(qMin(pageCount() - 1, view_->currentPage() + 1));
    updatePageInfo();
}

void PreviewWindow::lastPage()
{
    // The last page is known only once the layout is complete; after a cancel the view stays where
    // it is.
    if (!finishLayout())
        return;
    view_->showPage(pageCount() - 1);
    updatePageInfo();
}

void PreviewWindow::zoomWholePage() { view_->setZoomMode(PageView::Zoom::WholePage); }
void PreviewWindow::zoomPageWidth() { view_->setZoomMode(PageView::Zoom::PageWidth); }
void PreviewWindow::zoomActual() { view_->setScale(view_->actualSizeScale()); }
// Zooming from a fitted view leaves that mode and fixes the scale; one step in and one step out
// cancel each other within the limits of setScale().
void PreviewWindow::zoomIn() { view_->setScale(view_->scale() * 1.25); }
void PreviewWindow::zoomOut() { view_->setScale(view_->scale() / 1.25); }

void PreviewWindow::pageSetup()
{
    // Created on first need and kept for the life of the window, so what is set up here also
    // applies to print().
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        usePrinterChosenLast(*printer_);
    }
    QPageSetupDialog dialog(printer_.get(), this);
    dialog.exec();
}

void PreviewWindow::print()
{
    // The dialog offers a page range, so the full page count has to be known first.
    if (!finishLayout())
        return;
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        usePrinterChosenLast(*printer_);
    }
    if (!printDialogFunction() && QPrinterInfo::availablePrinters().isEmpty()) {
        sayNoPrinter(this);
        return;
    }
    // Each print starts from all pages; printer and copies stay as chosen last time.
    printer_->setPrintRange(QPrinter::AllPages);
    printer_->setFromTo(0, 0);
    bool accepted = false;
    if (printDialogFunction()) {
        // The replacement function receives the printer itself and may set range, copies and
        // output on it, as the dialog would.
        accepted = printDialogFunction()(this, *printer_, pageCount());
    } else {
        QPrintDialog dialog(printer_.get(), this);
        dialog.setWindowTitle(QStringLiteral("Печать"));
        dialog.setMinMax(1, qMax(1, pageCount()));
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                          | QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return;
    rememberPrinterChosen(*printer_);
    // If the job names a paper, printDocument() sets it over the size chosen in the dialog.
    printDocument(document(), printer_.get(), this, job_.printerPaper);
}

bool PreviewWindow::saveTo(const QString &fileName, SaveFormat format)
{
    if (!finishLayout())
        return false;
    QString error;
    bool ok = false;
    // Looks through the full table and not just the offered types, so a direct call may write text
    // even while that type is missing from the dialog.
    for (const SaveType &t : allSaveTypes()) {
        if (t.format != format)
            continue;
        if (!t.writeRows)
            ok = t.write(document(), fileName, &error);
        else if (layout_)
            ok = t.writeRows(job_, fileName, &error);
        else
            error = QStringLiteral("Файл отчёта хранит только страницы; таблицу можно сохранить из отчёта, "
                                   "открытого из программы.");
    }
    if (!ok)
        showMessage(this, QStringLiteral("Сохранение отчёта"), error);
    return ok;
}

void PreviewWindow::save()
{
    QStringList filters;
    for (const SaveType &t : saveTypes())
        filters << t.filter;
    // The list cannot be empty, as only the text type is ever left out.
    QString selected = filters.first();
    QString name = askFileName(this, {true, QStringLiteral("Сохранить отчёт"), rememberedFolder(saveDialog),
                                      filters.join(QStringLiteral(";;"))},
                               &selected);
    if (name.isEmpty())
        return;
    rememberFolder(saveDialog, name);
    // The name decides the type; the filter only supplies an extension left out.
    if (const std::optional<SaveType> type = saveTypeFor(&name, selected))
        saveTo(name, type->format);
}

// Reads into a local document, so a failed or cancelled load leaves the shown report untouched,
// and its background layout may even continue during the reading.
bool PreviewWindow::openFile(const QString &fileName)
{
    ReportDocument doc;
    QString error;
    LongStep progress(this, QStringLiteral("Открытие отчёта"));
    const bool read = reportfile::load(fileName, &doc, &error, [&](qint64 done, qint64 total) {
        return progress.update(QStringLiteral("Чтение файла «%1»…").arg(QFileInfo(fileName).fileName()), done, total);
    });
    if (!read) {
        // Cancelled: nothing to say, the preview shows what it showed.
        if (!error.isEmpty())
            showMessage(this, QStringLiteral("Открытие отчёта"), error);
        return false;
    }
    // Stopped before layout_ is released, since the timer's slices work on it.
    if (idle_)
        idle_->stop();
    // The failure belonged to the layout the file replaces.
    layout_.reset();
    failed_ = false;
    loaded_ = std::move(doc);
    // The view still points into the layout just released, so it must get the new document before
    // anything is painted.
    view_->setDocument(&loaded_);
    updatePageInfo();
    return true;
}

void PreviewWindow::open()
{
    QString selected = reportFilter;
    const QString name = askFileName(this, {false, QStringLiteral("Открыть отчёт"), rememberedFolder(openDialog),
                                            reportFilter},
                                     &selected);
    if (name.isEmpty())
        return;
    rememberFolder(openDialog, name);
    openFile(name);
}

void PreviewWindow::closeEvent(QCloseEvent *e)
{
    if (idle_)
        idle_->stop();
    // Done while the view still exists: with delete-on-close the window is destroyed after this
    // event.
    rememberSizeAndZoom();
    emit closed();
    QMainWindow::closeEvent(e);
}

} // namespace varnok::report
