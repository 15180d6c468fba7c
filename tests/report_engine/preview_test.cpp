/*
 * Exercises a report's preview window, its saving to files and its printing. The reports are built
 * in memory with a known number of rows, so page counts and the first row of a page can be worked
 * out by hand. Message boxes, file dialogs and the print dialog are replaced by functions that
 * record the request and answer at once, because a real one would wait for a user. Those functions
 * are installed through free functions and outlast a test unless cleared, so helpers and tests
 * reset them to empty before the objects they refer to are gone. Files written are read back and
 * checked by their leading bytes, their text or their pages.
 */
#include "ReportFile.h"
#include "ReportPreview.h"
#include "TestSupport.h"
#include "UserSettings.h"

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QPrinterInfo>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

using namespace varnok::report;
using namespace varnok::report::test;

namespace {

// Collects the message texts while it lives. The installed function holds this object's address,
// so it must stay in place and be declared before the windows that may report something; locals
// are destroyed in reverse order.
struct Messages {
    QStringList texts;
    Messages()
    {
        setMessageFunction([this](QWidget *, const QString &, const QString &text) { texts << text; });
    }
    ~Messages() { setMessageFunction({}); }
};

// A one-column report together with its data. The reader is handed on by pointer, so this object
// must outlive the jobs and windows made from it. Header and rows are 6 mm high: 45 rows and the
// header take 46 * 6 = 276 mm, which is one page in the counts below.
struct PagedReport {
    Report report;
    MemoryDataReader data;
    explicit PagedReport(int rows)
    {
        report.name = QStringLiteral("Движение");
        report.columnHeader.height = mm(6);
        report.columnHeader.addLabel(0, 0, mm(50), mm(6), QStringLiteral("Товар")).setFrame();
        report.detail.height = mm(6);
        report.detail.addField(0, 0, mm(50), mm(6), QStringLiteral("N")).setFrame();
        data = MemoryDataReader(QStringList{"N"}, {});
        // The field N holds the row number from 0, so the first row of a page tells which page it
        // is: page 3 opens with 90.
        for (int i = 0; i < rows; ++i)
            data.addRow({i});
    }
};

} // namespace

TEST(Preview, PagesThroughALazilyLaidOutReport)
{
    PagedReport r(45 * 30); // 30 pages of 45 rows
    PreviewWindow w{ReportJob(r.report, &r.data)};
    w.resize(800, 900);
    w.show();
    EXPECT_FALSE(w.layoutFinished()); // only the start is laid out when the window opens
    EXPECT_LT(w.pageCount(), 30);
    EXPECT_EQ(w.currentPage(), 0);
    w.nextPage();
    EXPECT_EQ(w.currentPage(), 1);
    // Going to the last page needs the whole report, so this call has to finish the layout; the
    // total of 30 is known from here on.
    w.lastPage();
    EXPECT_TRUE(w.layoutFinished());
    EXPECT_EQ(w.pageCount(), 30);
    EXPECT_EQ(w.currentPage(), 29);
    w.previousPage();
    EXPECT_EQ(w.currentPage(), 28);
    w.firstPage();
    EXPECT_EQ(w.currentPage(), 0);
    // In a window of this shape the height limits the whole-page scale, so fitting the width must
    // give a larger one.
    w.zoomWholePage();
    const double whole = w.view()->scale();
    w.zoomPageWidth();
    EXPECT_GT(w.view()->scale(), whole);
    w.zoomActual();
    EXPECT_DOUBLE_EQ(w.view()->scale(), w.view()->actualSizeScale());
    // Changing the zoom must not move the preview to another page.
    EXPECT_EQ(w.currentPage(), 0);
}

TEST(Preview, SavesAndOpensReportsAndRefusesDamagedOnes)
{
    Messages messages;
    PagedReport r(100);
    PreviewWindow w{ReportJob(r.report, &r.data)};
    QTemporaryDir dir;
    const QString vrp = dir.filePath(QStringLiteral("a.vrp")), txt = dir.filePath(QStringLiteral("a.TXT")),
                  pdf = dir.filePath(QStringLiteral("a.pdf"));
    ASSERT_TRUE(w.saveTo(vrp, PreviewWindow::SaveFormat::Report));
    ASSERT_TRUE(w.saveTo(txt, PreviewWindow::SaveFormat::Text));
    ASSERT_TRUE(w.saveTo(pdf, PreviewWindow::SaveFormat::Pdf));
    QFile t(txt);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(t.readAll());
    // Text pages are separated by form feeds; section 0 is the first page, and empty lines are
    // dropped before its lines are compared.
    const QStringList lines = text.section(u'\f', 0, 0).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << text;
    // The 10 mm margin is five character cells.
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"     Товар", "     0", "     1"}));
    // Form feeds stand between pages and not after the last: 100 rows fill pages of 45, 45 and 10
    // rows, which gives two of them.
    EXPECT_EQ(text.count(u'\f'), w.pageCount() - 1);

    PreviewWindow other{ReportDocument{}};
    EXPECT_EQ(other.pageCount(), 0);
    ASSERT_TRUE(other.openFile(vrp));
    EXPECT_TRUE(other.document() == w.document());

    // Cutting the file in half leaves a readable beginning with the rest missing. The second open
    // must fail, and the document loaded by the first must survive it.
    QFile f(vrp);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(f.size() / 2);
    f.close();
    EXPECT_FALSE(other.openFile(vrp));
    // Exactly one message also shows that the three saves and the first open reported nothing.
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("повреждён")));
    EXPECT_TRUE(other.document() == w.document()); // what was shown stays
}

TEST(Preview, TextExportIsOfferedWhileItsOwnerLives)
{
    {
        // The owner is destroyed at the end of this inner block, and that alone has to withdraw
        // the export; nothing here unregisters it by hand.
        QObject mainWindow;
        registerTextExport(&mainWindow);
        EXPECT_TRUE(textExportRegistered());
    }
    EXPECT_FALSE(textExportRegistered());
}

TEST(Preview, CallReturnsOnlyOnceTheWindowIsClosed)
{
    PagedReport r(10);
    bool sawWindow = false;
    // The timer is started before the blocking call and fires once events are processed inside it.
    // Without the close, previewReport would not return and the test would hang.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<PreviewWindow *>(w); p && p->isVisible()) {
                sawWindow = true;
                p->close();
            }
    });
    previewReport(r.report, &r.data);
    // Guards against a call that returns at once without having shown a window.
    EXPECT_TRUE(sawWindow);
}

TEST(Print, WithoutPrinterSaysSoAndPrintsToAPdfPrinter)
{
    Messages messages;
    PagedReport r(100);
    const ReportDocument doc = layoutReport(r.report, &r.data);
    // Runs just on machines without a printer; elsewhere this call could send paper to a real one.
    // The message count holds because nothing has been reported before.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        EXPECT_FALSE(printDocument(doc));
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("принтер")));
    }
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("p.pdf")));
    EXPECT_TRUE(printDocument(doc, &printer));
    QFile f(printer.outputFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The newline after /Page keeps the /Pages node of the page tree out of the count.
    EXPECT_EQ(f.readAll().count("/Type /Page\n"), doc.pageCount());
}

namespace {

// Looks up the dialog filter of a format. A format not in the list gives an empty string, which an
// Answer would take as leaving the default filter.
QString filterOf(SaveFormat f)
{
    for (const SaveType &t : allSaveTypes())
        if (t.format == f)
            return t.filter;
    return {};
}

// Reads at most n bytes. A file that cannot be opened gives an empty array, so a missing file
// shows up as a failed comparison.
QByteArray head(const QString &name, int n)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// Answers the preview's file dialogs with the next name, and records what they were asked.
struct Dialogs {
    // One reply of the dialog. An empty name stands for a cancelled dialog.
    struct Answer {
        QString name;
        QString filter; // empty: leaves the dialog's default
    };
    // Used up from the front, one per dialog. Once the list is empty, further dialogs are answered
    // as cancelled.
    std::vector<Answer> answers;
    std::vector<FileDialogRequest> asked;
    // Filters of the latest request only; each dialog replaces them, while the requests themselves
    // pile up in asked.
    QStringList offered;
    Dialogs()
    {
        setFileDialogFunction([this](QWidget *, const FileDialogRequest &r, QString *selected) {
            asked.push_back(r);
            offered = r.filters.split(QStringLiteral(";;"));
            if (answers.empty())
                return QString();
            Answer a = answers.front();
            answers.erase(answers.begin());
            // The pointer is written just when a filter was chosen, so otherwise the caller keeps
            // the default it had put there.
            if (!a.filter.isEmpty())
                *selected = a.filter;
            return a.name;
        });
    }
    ~Dialogs() { setFileDialogFunction({}); }
};

} // namespace

// The extension typed decides what is written; the filter only completes a name without one.
TEST(Save, TheTypeFollowsTheExtensionTyped)
{
    // The text export must be registered for the .txt rows: without it the name would be completed
    // by the filter, as the end of the test shows.
    QObject mainWindow;
    registerTextExport(&mainWindow);
    const QString vrp = filterOf(SaveFormat::Report), txt = filterOf(SaveFormat::Text),
                  pdf = filterOf(SaveFormat::Pdf);
    // What was typed and which filter was selected, then the format expected and the file name
    // that must come out.
    struct Case {
        const char *typed;
        QString filter;
        SaveFormat format;
        const char *written;
    };
    // A known extension wins over the filter in upper or lower case. An unknown one is part of the
    // name: ".2003" and ".doc" are kept and the filter's extension is added after them. "kassa"
    // with the text filter gets ".TXT" in capitals, as that type spells it.
    const Case cases[] = {
        {"kassa.pdf", vrp, SaveFormat::Pdf, "kassa.pdf"},
        {"kassa.PDF", txt, SaveFormat::Pdf, "kassa.PDF"},
        {"kassa.txt", pdf, SaveFormat::Text, "kassa.txt"},
        {"kassa.vrp", pdf, SaveFormat::Report, "kassa.vrp"},
        {"kassa", pdf, SaveFormat::Pdf, "kassa.pdf"},
        {"kassa", vrp, SaveFormat::Report, "kassa.vrp"},
        {"kassa", txt, SaveFormat::Text, "kassa.TXT"},
        {"касса за 18.02.2003", pdf, SaveFormat::Pdf, "касса за 18.02.2003.pdf"},
        {"kassa.doc", vrp, SaveFormat::Report, "kassa.doc.vrp"},
    };
    for (const Case &c : cases) {
        QString name = QString::fromUtf8(c.typed);
        // The name is passed by pointer because it is completed in place; no result means that no
        // type fits.
        const std::optional<SaveType> t = saveTypeFor(&name, c.filter);
        ASSERT_TRUE(t) << c.typed;
        EXPECT_EQ(t->format, c.format) << c.typed;
        EXPECT_EQ(name, QString::fromUtf8(c.written)) << c.typed;
    }
    // Without the text export a .txt name is no text file: the filter's type completes it.
    unregisterTextExport();
    QString name = QStringLiteral("kassa.txt");
    EXPECT_EQ(saveTypeFor(&name, pdf)->format, SaveFormat::Pdf);
    EXPECT_EQ(name, QStringLiteral("kassa.txt.pdf"));
    // With neither an extension nor an offered filter there is nothing to decide by, so no type is
    // returned.
    name = QStringLiteral("kassa");
    EXPECT_FALSE(saveTypeFor(&name, txt)) << "a filter not offered";
}

TEST(Save, WritesWhatTheNameSaysAndRemembersTheFolder)
{
    // The first folder checked below depends on no folder being remembered from earlier saves.
    FreshSettings fresh;
    QObject mainWindow;
    registerTextExport(&mainWindow);
    Messages messages;
    Dialogs dialogs;
    PagedReport r(60);
    QTemporaryDir dir, other;
    // The Documents folder where there is one, else the home folder (never a folder that is not there).
    const QString documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Empty when there is no such folder; the expectations below then use the home folder.
    const QString documents = QFileInfo(documentsFolder).isDir() ? documentsFolder : QString();
    {
        PreviewWindow w{ReportJob(r.report, &r.data)};
        // The default filter is the engine's own file; each name still gets what it names.
        dialogs.answers = {{dir.filePath(QStringLiteral("kassa.pdf")), {}},
                           {dir.filePath(QStringLiteral("kassa.txt")), {}},
                           {dir.filePath(QStringLiteral("kassa")), {}},
                           {other.filePath(QStringLiteral("kassa")), filterOf(SaveFormat::Pdf)}};
        // Three saves go to dir and the fourth to other, so the fourth dialog still opens in dir
        // and other is remembered afterwards.
        for (int i = 0; i < 4; ++i)
            w.save();
        EXPECT_EQ(dialogs.offered.first(), filterOf(SaveFormat::Report));
        EXPECT_TRUE(dialogs.offered.contains(filterOf(SaveFormat::Pdf)));
        ASSERT_EQ(dialogs.asked.size(), 4u);
        EXPECT_TRUE(dialogs.asked[0].save);
        EXPECT_EQ(dialogs.asked[0].folder, documents.isEmpty() ? QDir::homePath() : documents) << "first time";
        EXPECT_EQ(dialogs.asked[1].folder, dir.path());
        EXPECT_EQ(dialogs.asked[3].folder, dir.path());
    }
    // These four files match the four answers: two typed extensions, one name completed by the
    // default filter to kassa.vrp, and one completed by the PDF filter.
    EXPECT_EQ(head(dir.filePath(QStringLiteral("kassa.pdf")), 4), QByteArray("%PDF"));
    EXPECT_TRUE(QString::fromUtf8(head(dir.filePath(QStringLiteral("kassa.txt")), 4096)).trimmed().startsWith(u"Товар"));
    EXPECT_EQ(head(dir.filePath(QStringLiteral("kassa.vrp")), 8), QByteArray("VARNOKRP"));
    EXPECT_EQ(head(other.filePath(QStringLiteral("kassa.pdf")), 4), QByteArray("%PDF"));
    // The name without an extension must not also be left behind as a file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("kassa"))));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts;

    // A later preview (as in the next run) opens where the last save went; the open dialog
    // keeps a folder of its own.
    PreviewWindow again{ReportJob(r.report, &r.data)};
    // A cancelled save, an open that succeeds, and a cancelled open. Together with the four
    // earlier saves that makes seven requests.
    dialogs.answers = {{QString(), {}}, {dir.filePath(QStringLiteral("kassa.vrp")), {}}, {QString(), {}}};
    again.save();
    again.open();
    again.open();
    ASSERT_EQ(dialogs.asked.size(), 7u);
    // The save dialog starts in the folder of the last save, while the first open dialog still
    // starts in the default one; only the second open dialog follows the file opened from dir.
    EXPECT_EQ(dialogs.asked[4].folder, other.path());
    EXPECT_FALSE(dialogs.asked[5].save);
    EXPECT_EQ(dialogs.asked[5].folder, documents.isEmpty() ? QDir::homePath() : documents);
    EXPECT_EQ(dialogs.asked[6].folder, dir.path());
    EXPECT_EQ(again.pageCount(), PreviewWindow{ReportJob(r.report, &r.data)}.pageCount());
}

// The range is counted from 1 as a user enters it, the result from 0 as page indexes. A zero in
// from or to leaves that end open. For 5 pages, range 2 to 3 and 3 collated copies, the indexes 1,
// 2 are repeated three times; uncollated copies repeat each page in place.
TEST(Print, SequenceFollowsRangeCopiesAndCollation)
{
    struct Case {
        int pages, from, to, copies;
        bool collate;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {3, 0, 0, 1, false, {0, 1, 2}},
        {3, 0, 0, 2, true, {0, 1, 2, 0, 1, 2}},
        {3, 0, 0, 2, false, {0, 0, 1, 1, 2, 2}},
        {5, 2, 3, 1, false, {1, 2}},
        {5, 2, 3, 3, true, {1, 2, 1, 2, 1, 2}},
        {5, 4, 9, 1, true, {3, 4}}, // a range past the end stops at the last page
        {5, 3, 0, 1, true, {2, 3, 4}},
        {2, 0, 0, 0, true, {0, 1}},  // no copies asked is one copy
        {0, 0, 0, 2, true, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(printSequence(c.pages, c.from, c.to, c.copies, c.collate), c.expected)
            << c.pages << " pages " << c.from << "-" << c.to << " x" << c.copies << (c.collate ? " collated" : "");
}

namespace {

// First text line of each page of a PDF, as a reader extracts it.
QStringList firstLines(const QString &pdf)
{
    // The text comes from the external program pdftotext, writing to standard output. If it cannot
    // be started the output is empty, and the comparison with the expected rows fails.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(-1);
    QStringList out;
    // A form feed ends a page, so the part after the last one is empty and is skipped.
    for (const QString &page : QString::fromUtf8(p.readAllStandardOutput()).split(u'\f', Qt::SkipEmptyParts)) {
        QStringList lines = page.split(u'\n', Qt::SkipEmptyParts);
        // Each page opens with its column header; the first row follows.
        out << (lines.size() > 1 ? lines[1].trimmed() : QString());
    }
    return out;
}

} // namespace

// The preview's print goes through the print dialog; what it is set to there is printed.
TEST(Print, PreviewPrintsTheRangeAndCopiesChosenInTheDialog)
{
    FreshSettings fresh;
    Messages messages;
    PagedReport r(45 * 4); // four pages: rows 0, 45, 90, 135 open them
    PreviewWindow w{ReportJob(r.report, &r.data)};
    QTemporaryDir dir;
    struct Case {
        int from, to, copies;
        bool collate;
        QStringList firsts;
    };
    // Range 2 to 3 covers the pages that open with rows 45 and 90. Copies must appear in the file
    // as repeated pages, in the order that collation asks for.
    const Case cases[] = {
        {2, 3, 2, true, {"45", "90", "45", "90"}},
        {2, 3, 2, false, {"45", "45", "90", "90"}},
        {0, 0, 1, true, {"0", "45", "90", "135"}},
        {4, 4, 3, true, {"135", "135", "135"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString file = dir.filePath(QStringLiteral("p%1.pdf").arg(++n));
        int offered = 0;
        // Plays the user at the print dialog. It refers to variables of this pass, so it is
        // replaced on the next pass and again after the loop.
        setPrintDialogFunction([&](QWidget *, QPrinter &printer, int pageCount) {
            offered = pageCount;
            // The printer offered must not carry over the range set by the case before.
            EXPECT_EQ(printer.printRange(), QPrinter::AllPages) << "each print starts from all pages";
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            // Zero means that the dialog is left at all pages.
            if (c.from > 0) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(c.from, c.to);
            }
            printer.setCopyCount(c.copies);
            printer.setCollateCopies(c.collate);
            return true;
        });
        w.print();
        EXPECT_EQ(offered, 4);
        EXPECT_EQ(firstLines(file), c.firsts) << "case " << n;
    }
    // A dialog closed with "Cancel" prints nothing.
    setPrintDialogFunction([&](QWidget *, QPrinter &printer, int) {
        printer.setOutputFileName(dir.filePath(QStringLiteral("cancelled.pdf")));
        return false;
    });
    w.print();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cancelled.pdf"))));
    setPrintDialogFunction({});
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts;
}

// Prints without a dialog go to the printer chosen last, but only while it is installed; a
// print to a file does not replace the remembered printer.
TEST(Print, ThePrinterChosenLastIsUsedWhileItExists)
{
    FreshSettings fresh;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    setUserSetting(QStringLiteral("printing/printer"), QStringLiteral("Kyocera в бухгалтерии"));
    // The printer writes to a file, so the name stored just above has to stay.
    rememberPrinterChosen(pdf);
    EXPECT_EQ(userSetting(QStringLiteral("printing/printer")).toString(), QStringLiteral("Kyocera в бухгалтерии"));

    QPrinter printer(QPrinter::HighResolution);
    const QString before = printer.printerName();
    usePrinterChosenLast(printer);
    // Checked only where no printer of this name is installed; the name must then be the one the
    // printer had before.
    if (QPrinterInfo::printerInfo(QStringLiteral("Kyocera в бухгалтерии")).isNull()) {
        EXPECT_EQ(printer.printerName(), before) << "a printer since removed is not used";
    }
    const QList<QPrinterInfo> installed = QPrinterInfo::availablePrinters();
    if (!installed.isEmpty()) {
        const QString last = installed.last().printerName();
        setUserSetting(QStringLiteral("printing/printer"), last);
        usePrinterChosenLast(printer);
        EXPECT_EQ(printer.printerName(), last);
    }
}

// The preview's keys, sent to the window as a user types them.
TEST(Preview, KeysPageZoomPrintSaveAndClose)
{
    FreshSettings fresh;
    Dialogs dialogs;
    int printDialogs = 0;
    setPrintDialogFunction([&](QWidget *, QPrinter &, int) {
        ++printDialogs;
        return false;
    });
    PagedReport r(45 * 5);
    PreviewWindow w{ReportJob(r.report, &r.data)};
    w.show();
    w.activateWindow();
    // Keyboard shortcuts depend on the window being active, and activation comes later from the
    // window system; without the wait the keys could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.view()->setFocus();
    const struct {
        QKeyCombination key;
        int page;
    } paging[] = {{Qt::Key_End, 4}, {Qt::Key_PageUp, 3}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, 1},
                  {Qt::Key_PageDown, 2}, {Qt::ControlModifier | Qt::Key_Home, 0}};
    for (const auto &p : paging) {
        QTest::keyClick(&w, p.key.key(), p.key.keyboardModifiers());
        EXPECT_EQ(w.currentPage(), p.page) << "after key " << p.key.toCombined();
    }
    const double start = w.view()->scale();
    QTest::keyClick(&w, Qt::Key_Equal, Qt::ControlModifier);
    const double larger = w.view()->scale();
    EXPECT_GT(larger, start);
    // Both Ctrl+= and Ctrl++ zoom in, and one Ctrl+- must undo exactly one of these steps.
    QTest::keyClick(&w, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(w.view()->scale(), larger);
    QTest::keyClick(&w, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(w.view()->scale(), larger);

    // No answers are queued, so the save dialog counts as cancelled and nothing is written.
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialogs.asked.size(), 1u);
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(printDialogs, 1);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    setPrintDialogFunction({});
}

TEST(Preview, OpensWithinTheScreenAndRemembersSizeAndZoom)
{
    FreshSettings fresh;
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    PagedReport r(100);
    {
        PreviewWindow w{ReportJob(r.report, &r.data)};
        EXPECT_LE(w.width(), free.width());
        EXPECT_LE(w.height(), free.height()) << "taller than the screen";
        EXPECT_TRUE(free.contains(w.pos()));
        w.show();
        // A size and a zoom that a new window would not have by itself, so finding them again
        // shows that they were stored.
        w.resize(free.width() / 2, free.height() / 2);
        w.zoomActual();
        w.zoomIn();
        w.close();
    }
    double scale = 0;
    {
        PreviewWindow w{ReportJob(r.report, &r.data)};
        EXPECT_EQ(w.size(), QSize(free.width() / 2, free.height() / 2));
        EXPECT_EQ(w.view()->zoomMode(), PageView::Zoom::Fixed);
        scale = w.view()->scale();
        // One zoom step above actual size is a factor of 1.25.
        EXPECT_NEAR(scale, w.view()->actualSizeScale() * 1.25, 1e-9);
        w.show();
        w.zoomWholePage();
        w.close();
    }
    EXPECT_GT(scale, 0);
    // Stored after the second window has closed, so that window's own size cannot replace it.
    // Three times the screen must be cut down to the free area.
    setUserSetting(QStringLiteral("preview/size"), QSize(free.width() * 3, free.height() * 3));
    PreviewWindow w{ReportJob(r.report, &r.data)};
    EXPECT_EQ(w.view()->zoomMode(), PageView::Zoom::WholePage);
    EXPECT_LE(w.width(), free.width());
    EXPECT_LE(w.height(), free.height());
}
