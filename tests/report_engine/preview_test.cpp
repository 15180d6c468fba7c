#include "ReportFile.h"
#include "ReportPreview.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTimer>

using namespace varnok::report;
using namespace varnok::report::test;

namespace {

struct Messages {
    QStringList texts;
    Messages()
    {
        setMessageFunction([this](QWidget *, const QString &, const QString &text) { texts << text; });
    }
    ~Messages() { setMessageFunction({}); }
};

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
    w.lastPage();
    EXPECT_TRUE(w.layoutFinished());
    EXPECT_EQ(w.pageCount(), 30);
    EXPECT_EQ(w.currentPage(), 29);
    w.previousPage();
    EXPECT_EQ(w.currentPage(), 28);
    w.firstPage();
    EXPECT_EQ(w.currentPage(), 0);
    w.zoomWholePage();
    const double whole = w.view()->scale();
    w.zoomPageWidth();
    EXPECT_GT(w.view()->scale(), whole);
    w.zoomActual();
    EXPECT_DOUBLE_EQ(w.view()->scale(), w.view()->actualSizeScale());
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
    const QStringList lines = text.section(u'\f', 0, 0).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << text;
    // The 10 mm margin is five character cells.
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"     Товар", "     0", "     1"}));
    EXPECT_EQ(text.count(u'\f'), w.pageCount() - 1);

    PreviewWindow other{ReportDocument{}};
    EXPECT_EQ(other.pageCount(), 0);
    ASSERT_TRUE(other.openFile(vrp));
    EXPECT_TRUE(other.document() == w.document());

    QFile f(vrp);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(f.size() / 2);
    f.close();
    EXPECT_FALSE(other.openFile(vrp));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("повреждён")));
    EXPECT_TRUE(other.document() == w.document()); // what was shown stays
}

TEST(Preview, TextExportIsOfferedWhileItsOwnerLives)
{
    {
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
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<PreviewWindow *>(w); p && p->isVisible()) {
                sawWindow = true;
                p->close();
            }
    });
    previewReport(r.report, &r.data);
    EXPECT_TRUE(sawWindow);
}

TEST(Print, WithoutPrinterSaysSoAndPrintsToAPdfPrinter)
{
    Messages messages;
    PagedReport r(100);
    const ReportDocument doc = layoutReport(r.report, &r.data);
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
    EXPECT_EQ(f.readAll().count("/Type /Page\n"), doc.pageCount());
}
