// A long report shows its first page while the rest is laid out, its pages are those of a
// full layout, and a long step the user cancels (finishing the layout before a save or the
// last page, reading a large report file) leaves the preview as it was.
#include "ReportFile.h"
#include "ReportPreview.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace varnok::report;
using namespace varnok::report::test;

namespace {

// A movement-like report: a product heading, lines with six- and seven-digit amounts, totals.
struct LongReport {
    Report report;
    MemoryDataReader data;
    explicit LongReport(int rows)
    {
        report.name = QStringLiteral("Расход по товару");
        report.columnHeader.height = mm(6);
        report.columnHeader.addLabel(0, 0, mm(60), mm(6), QStringLiteral("Дата")).setFrame();
        report.columnHeader.addLabel(mm(60), 0, mm(60), mm(6), QStringLiteral("Сумма")).setFrame();
        Group &g = report.addGroup(QStringLiteral("T"));
        g.header.height = mm(7);
        g.header.addField(0, mm(1), mm(120), mm(5), QStringLiteral("T"));
        g.footer.height = mm(6);
        g.footer.addExpression(mm(60), 0, mm(60), mm(6), QStringLiteral("SUM(S)"))
            .setMask(QStringLiteral("0.00"))
            .setResetAfterPrint();
        report.detail.height = mm(5);
        report.detail.addField(0, 0, mm(60), mm(5), QStringLiteral("D")).setFrame();
        report.detail.addField(mm(60), 0, mm(60), mm(5), QStringLiteral("S")).setFrame().setMask(QStringLiteral("0.00"));
        data = MemoryDataReader(QStringList{"T", "D", "S"}, {});
        // Product 1 carries a third of the lines, the others a few each.
        for (int i = 0; i < rows; ++i) {
            const int product = i < rows / 3 ? 1 : 2 + (i - rows / 3) / 7;
            data.addRow({QStringLiteral("Товар %1").arg(product), QStringLiteral("%1.03.2024").arg(1 + i % 28, 2, 10, QChar(u'0')),
                         123456.78 + (i * 7919) % 9000000});
        }
    }
    ReportDocument full()
    {
        MemoryDataReader copy = data;
        return layoutReport(report, &copy);
    }
};

// Answers the progress window: cancels at the given call (counted from 1), never if 0.
struct Progress {
    int cancelAt = 0;
    int calls = 0;
    explicit Progress(int at = 0) : cancelAt(at)
    {
        setProgressFunction([this](QWidget *, const QString &, qint64, qint64) { return ++calls != cancelAt; });
    }
    ~Progress() { setProgressFunction({}); }
};

struct Messages {
    QStringList texts;
    Messages() { setMessageFunction([this](QWidget *, const QString &, const QString &t) { texts << t; }); }
    ~Messages() { setMessageFunction({}); }
};

// The complete pages of a layout under way are the first pages of the full layout.
void expectPrefix(const PreviewWindow &w, const ReportDocument &full)
{
    ASSERT_LE(w.pageCount(), full.pageCount());
    for (int i = 0; i + 1 < w.pageCount(); ++i)
        ASSERT_TRUE(w.document().pages[size_t(i)] == full.pages[size_t(i)]) << "page " << i + 1;
}

} // namespace

TEST(LongReport, TheFirstPageIsPaintedBeforeTheRestIsLaidOutAndThePagesAreAFullLayouts)
{
    LongReport r(40000);
    const ReportDocument full = r.full();
    ASSERT_GT(full.pageCount(), 500);
    PreviewWindow w{ReportJob(r.report, &r.data)};
    struct FirstPaint : QObject {
        int pages = -1;
        bool finished = true;
        const PreviewWindow *w = nullptr;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && pages < 0) {
                pages = w->pageCount();
                finished = w->layoutFinished();
            }
            return false;
        }
    } first;
    first.w = &w;
    w.view()->viewport()->installEventFilter(&first);
    w.resize(800, 900);
    w.show();
    QElapsedTimer t;
    t.start();
    while (!w.layoutFinished() && t.elapsed() < 120000)
        QApplication::processEvents();
    EXPECT_FALSE(first.finished);
    EXPECT_GE(first.pages, 1);
    EXPECT_LE(first.pages, 2);
    ASSERT_TRUE(w.layoutFinished());
    EXPECT_EQ(w.pageCount(), full.pageCount());
    for (int page : {0, 1, full.pageCount() / 2, full.pageCount() - 1})
        EXPECT_EQ(texts(w.document(), page), texts(full, page)) << "page " << page + 1;
    EXPECT_TRUE(w.document() == full);
}

TEST(LongReport, ACancelledLayoutDoesNothingAndTheLayoutGoesOnAsBefore)
{
    LongReport r(40000);
    const ReportDocument full = r.full();
    QTemporaryDir dir;
    struct Step {
        const char *what;
        int cancelAt;
        std::function<bool(PreviewWindow &, const QString &file)> run;
    };
    const Step steps[] = {
        {"save a PDF, cancelled at once", 1,
         [](PreviewWindow &w, const QString &f) { return w.saveTo(f, SaveFormat::Pdf); }},
        {"save a report file, cancelled after a slice", 2,
         [](PreviewWindow &w, const QString &f) { return w.saveTo(f, SaveFormat::Report); }},
        {"go to the last page, cancelled after two slices", 3,
         [](PreviewWindow &w, const QString &) {
             w.lastPage();
             return w.currentPage() == w.pageCount() - 1 && w.layoutFinished();
         }},
    };
    for (const Step &s : steps) {
        Messages messages;
        MemoryDataReader data = r.data;
        PreviewWindow w{ReportJob(r.report, &data)};
        const QString file = dir.filePath(QString::fromLatin1(s.what).section(u',', 0, 0) + QStringLiteral(".out"));
        {
            Progress progress(s.cancelAt);
            EXPECT_FALSE(s.run(w, file)) << s.what;
            EXPECT_EQ(progress.calls, s.cancelAt) << s.what;
        }
        EXPECT_FALSE(QFileInfo::exists(file)) << s.what;
        EXPECT_TRUE(messages.texts.isEmpty()) << s.what;
        EXPECT_FALSE(w.layoutFinished()) << s.what;
        EXPECT_EQ(w.currentPage(), 0) << s.what;
        expectPrefix(w, full);
        // Asked again without a cancel, the step is done on the pages of the full layout.
        Progress goOn;
        EXPECT_TRUE(s.run(w, file)) << s.what;
        EXPECT_TRUE(w.layoutFinished()) << s.what;
        EXPECT_EQ(w.pageCount(), full.pageCount()) << s.what;
        EXPECT_TRUE(w.document() == full) << s.what;
        EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'\n').toStdString();
    }
}

TEST(LongReport, ACancelledOpenLeavesTheReportShownAtEveryStepOfTheRead)
{
    LongReport big(60000), small(30);
    const ReportDocument bigDoc = big.full(), smallDoc = small.full();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.vrp"));
    ASSERT_TRUE(reportfile::save(bigDoc, file));
    ASSERT_GT(QFileInfo(file).size(), qint64(4) << 20); // more than one chunk to read and sum
    int steps = 0;
    {
        Progress count;
        PreviewWindow w{ReportDocument(bigDoc)};
        ASSERT_TRUE(w.openFile(file));
        EXPECT_TRUE(w.document() == bigDoc);
        steps = count.calls;
    }
    ASSERT_GE(steps, 5); // reading, summing and parsing each report
    for (int at = 1; at <= steps; ++at) {
        Messages messages;
        PreviewWindow w{ReportDocument(smallDoc)};
        const QString title = w.windowTitle();
        {
            Progress progress(at);
            EXPECT_FALSE(w.openFile(file)) << "cancelled at step " << at;
        }
        EXPECT_TRUE(messages.texts.isEmpty()) << "cancelled at step " << at;
        EXPECT_TRUE(w.document() == smallDoc) << "cancelled at step " << at;
        EXPECT_EQ(w.pageCount(), smallDoc.pageCount());
        EXPECT_EQ(w.windowTitle(), title);
    }
}

namespace {

// Reads like the rows it holds until the given row, where the read fails as a lost store would.
struct FailingReader : MemoryDataReader {
    int failAt;
    int row = 0;
    FailingReader(const MemoryDataReader &rows, int at) : MemoryDataReader(rows), failAt(at) {}
    bool first() override
    {
        row = 0;
        return MemoryDataReader::first();
    }
    bool next() override
    {
        if (++row == failAt)
            throw std::runtime_error("временный файл не записан: диск полон");
        return MemoryDataReader::next();
    }
};

} // namespace

// A read that fails part-way ends the layout with the pages it has, tells the user once, and
// refuses to save or print what would be a part of the report; the window stays usable.
TEST(LongReport, AReadFailingPartWayEndsTheLayoutAndIsTold)
{
    LongReport r(6000);
    const ReportDocument full = r.full();
    QTemporaryDir dir;
    struct Case {
        const char *what;
        bool inBackground; // the failure meets the background layout, else the save's finishing
    } cases[] = {{"laid out in the background", true}, {"finished for a save", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Messages messages;
        Progress progress;
        FailingReader data(r.data, 3000);
        PreviewWindow w{ReportJob(r.report, &data)};
        w.resize(800, 900);
        w.show();
        if (c.inBackground) {
            QElapsedTimer t;
            t.start();
            while (!w.layoutFinished() && t.elapsed() < 60000)
                QApplication::processEvents();
        }
        const QString file = dir.filePath(QStringLiteral("%1.pdf").arg(c.inBackground));
        EXPECT_FALSE(w.saveTo(file, SaveFormat::Pdf));
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_TRUE(w.layoutFinished());
        EXPECT_TRUE(w.layoutFailed());
        ASSERT_EQ(messages.texts.size(), 1) << messages.texts.join(u'\n').toStdString();
        EXPECT_TRUE(messages.texts[0].startsWith(QStringLiteral("Отчёт построен не до конца")));
        EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("диск полон")));
        EXPECT_FALSE(w.finishLayout());
        EXPECT_EQ(messages.texts.size(), 1) << "told once";
        EXPECT_GT(w.pageCount(), 1);
        EXPECT_LT(w.pageCount(), full.pageCount());
        expectPrefix(w, full);
        w.lastPage();
        QApplication::processEvents();
    }
}

// A report file opened after a failed read is the whole of what the window shows: it is saved
// and printed as any opened file, the failure of the report it replaced left behind.
TEST(LongReport, AFileOpenedAfterAFailedReadIsSavedWhole)
{
    LongReport r(6000);
    const ReportDocument full = r.full();
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("whole.vrp"));
    ASSERT_TRUE(reportfile::save(full, saved));
    Messages messages;
    Progress progress;
    FailingReader data(r.data, 3000);
    PreviewWindow w{ReportJob(r.report, &data)};
    EXPECT_FALSE(w.finishLayout());
    ASSERT_TRUE(w.layoutFailed());
    ASSERT_EQ(messages.texts.size(), 1);
    ASSERT_TRUE(w.openFile(saved));
    EXPECT_FALSE(w.layoutFailed());
    EXPECT_TRUE(w.layoutFinished());
    EXPECT_TRUE(w.finishLayout());
    EXPECT_TRUE(w.document() == full);
    const QString copy = dir.filePath(QStringLiteral("copy.vrp"));
    EXPECT_TRUE(w.saveTo(copy, SaveFormat::Report));
    ReportDocument back;
    ASSERT_TRUE(reportfile::load(copy, &back));
    EXPECT_TRUE(back == full);
    w.lastPage();
    EXPECT_EQ(w.currentPage(), full.pageCount() - 1);
    EXPECT_EQ(messages.texts.size(), 1) << messages.texts.join(u'\n').toStdString();
}
