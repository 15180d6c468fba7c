// Layout, PDF export and first-page time of movement-style reports; the paint of a dense page
// as laid out and as read back from its file. Run with
// QT_QPA_PLATFORM=offscreen; peak memory is reported as the counter "peak_rss_mb".
#include "ReportDataReader.h"
#include "ReportFile.h"
#include "ReportLayout.h"
#include "ReportRender.h"
#include "TextMeasurer.h"

#include <QDate>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sys/resource.h>

using namespace varnok::report;

namespace {

// Rows computed from their number, so a 10 000-page report needs no memory for its data.
class MovementReader : public ReportDataReader {
public:
    explicit MovementReader(int rows)
        : rows_(rows)
    {
    }
    bool isOpen() const override { return true; }
    // Rewinds to row 0, so a reader that has been run through can be read again. With no rows it
    // returns false, and a caller should take no values then.
    bool first() override
    {
        i_ = 0;
        return rows_ > 0;
    }
    // Steps before comparing: with 3 rows, next() after first() gives true, true, false, and i_
    // then stands at 3, one past the last row.
    bool next() override { return ++i_ < rows_; }
    // The dataset name is ignored, as there is only one row source. A field outside the six known
    // here yields an invalid QVariant, so a new report column needs its branch added.
    QVariant value(const QString &, const QString &field) const override
    {
        // Twelve rows share a product and forty products a warehouse, so a warehouse spans 480
        // rows. Row 1000 is product 83 in warehouse 2. Both numbers only grow with i_, which keeps
        // the rows of each group together; a group on values that came back later would break more
        // than once.
        const int product = i_ / 12, warehouse = product / 40;
        if (field == u"SKLAD")
            return QStringLiteral("Склад %1").arg(warehouse);
        if (field == u"TOVAR")
            return QStringLiteral("Товар %1 длинное наименование").arg(product);
        // The dates repeat every 365 rows, from 1 January to 30 December 2024, a leap year. They
        // run on across product and warehouse borders.
        if (field == u"DATA")
            return QDate(2024, 1, 1).addDays(i_ % 365);
        if (field == u"CLIENT")
            return QStringLiteral("ООО «Покупатель %1»").arg(i_ % 97);
        if (field == u"KOLVO")
            return double(i_ % 17 + 1);
        // Prices go from 10.0 up to about 152.71 (row 999) and start again at row 1000. Dividing
        // by 7 gives most of them long fractions, so the "0.00" mask has real rounding to do.
        if (field == u"PRICE")
            return 10.0 + (i_ % 1000) / 7.0;
        return {};
    }

private:
    int rows_;
    int i_ = 0;
};

// Builds the grouped layout whose rows come from MovementReader. Field names in the expressions
// must match the strings its value() compares with, and the group keys name the same fields with
// the dataset in front.
Report movementReport()
{
    Report r;
    r.name = QStringLiteral("Движение товара");
    r.dataset = QStringLiteral("MoveQry");
    r.title.height = mm(12);
    r.title.addLabel(0, 0, mm(190), mm(8), QStringLiteral("Движение товара по складам"))
        .setSize(14).setBold().setAlign(HAlign::Center);
    r.columnHeader.height = mm(8);
    // The widths are millimetres and add up to 190, the width of the title and the group bands.
    // Changing one means taking the difference from another.
    const struct {
        const char *title, *field;
        double width;
        const char *mask;
    } cols[] = {{"Дата", "DATA", 25, ""},        {"Клиент", "CLIENT", 65, ""},
                {"Кол-во", "KOLVO", 25, "0  "},  {"Цена", "PRICE", 35, "0.00  "},
                {"Сумма", "KOLVO * PRICE", 40, "0.00  "}};
    double x = 0;
    for (const auto &c : cols) {
        r.columnHeader.addLabel(mm(x), 0, mm(c.width), mm(8), QString::fromUtf8(c.title))
            .setFrame().setBold().setAlign(HAlign::Center).setWordWrap();
        Element &e = r.detail.addExpression(mm(x), 0, mm(c.width), mm(5), QString::fromUtf8(c.field))
                         .setFrame().setMask(QString::fromUtf8(c.mask));
        // The mask is never null, only empty: a column with a mask holds numbers and goes to the
        // right, one without keeps the default alignment.
        if (*c.mask)
            e.setAlign(HAlign::Right);
        x += c.width;
    }
    r.detail.height = mm(5);
    // The warehouse group is added before the product group, the same nesting as the row order, in
    // which products change inside a warehouse. The reference w is last used before the next
    // addGroup call, so nothing here relies on it staying valid after that.
    Group &w = r.addGroup(QStringLiteral("MoveQry.SKLAD"));
    w.header.height = mm(7);
    w.header.addField(0, mm(1), mm(190), mm(6), QStringLiteral("SKLAD")).setBold().setSize(12);
    w.footer.height = mm(7);
    w.footer.addLabel(0, 0, mm(150), mm(6), QStringLiteral("Итого по складу")).setBold();
    // The totals in both group footers are set to reset after printing, so that each covers its
    // own group; the same sum in the summary band is not, as it is for the whole report.
    w.footer.addExpression(mm(150), 0, mm(40), mm(6), QStringLiteral("SUM(KOLVO * PRICE)"))
        .setMask(QStringLiteral("0.00  ")).setAlign(HAlign::Right).setFrame().setResetAfterPrint();
    Group &t = r.addGroup(QStringLiteral("MoveQry.TOVAR"));
    t.header.height = mm(6);
    t.header.addField(0, 0, mm(190), mm(6), QStringLiteral("TOVAR")).setFrame(FrameBottom);
    t.footer.height = mm(6);
    t.footer.addLabel(mm(90), 0, mm(60), mm(6), QStringLiteral("Итого по товару"));
    t.footer.addExpression(mm(150), 0, mm(40), mm(6), QStringLiteral("SUM(KOLVO * PRICE)"))
        .setMask(QStringLiteral("0.00  ")).setAlign(HAlign::Right).setFrame().setResetAfterPrint();
    r.summary.height = mm(8);
    r.summary.addExpression(0, 0, mm(190), mm(6), QStringLiteral("'Всего: ' + SUM(KOLVO * PRICE)")).setBold();
    return r;
}

// Wall-clock samples kept beside the library's own timing: the export benchmark fills the first
// list, the bare writer the second, and main compares the best of each after the run.
std::vector<double> pdfSamples[2]; // milliseconds: ours, bare

// Rows for a little over `pages` pages (measured: 44.3 rows a page with the group bands).
int rowsFor(int pages) { return pages * 45; }

// On Linux ru_maxrss is in kilobytes, hence the single division by 1024. It is a high-water mark
// that never falls, so it includes whatever ran earlier in the process.
double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Laid out on the first call and kept until the process ends, so both PDF benchmarks draw the same
// pages. They call it ahead of their timed loops, which keeps the layout out of the figures.
const ReportDocument &document1000()
{
    static const ReportDocument doc = [] {
        const Report r = movementReport();
        MovementReader reader(rowsFor(1000));
        return layoutReport(r, &reader);
    }();
    return doc;
}

void BM_Layout1000Pages(benchmark::State &state)
{
    const Report r = movementReport();
    int pages = 0;
    for (auto _ : state) {
        // A new reader for each pass costs next to nothing, as it holds two integers; the report
        // definition is built once, outside the timing.
        MovementReader reader(rowsFor(1000));
        pages = layoutReport(r, &reader).pageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Layout1000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfExport1000Pages(benchmark::State &state)
{
    const ReportDocument &doc = document1000();
    QTemporaryDir dir;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        exportPdf(doc, dir.filePath(QStringLiteral("r.pdf")));
        pdfSamples[0].push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["pages"] = doc.pageCount();
}
BENCHMARK(BM_PdfExport1000Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same primitives, already unpacked, painted straight onto a QPdfWriter with the calls and
// the pen the engine's painter uses: text in its box line by line, flat-capped lines of the
// item's width and style.
void BM_BarePdfWriter1000Pages(benchmark::State &state)
{
    const ReportDocument &doc = document1000();
    // Unpacking, line splitting and font conversion are done before the clock starts, so the loop
    // below times drawing and PDF writing alone. lines[i][k] belongs to pages[i][k]; items that
    // are not text get an empty list to keep the indexes in step.
    std::vector<std::vector<PageItem>> pages;
    std::vector<std::vector<QStringList>> lines;
    for (const ReportPage &p : doc.pages) {
        pages.push_back(p.items());
        lines.emplace_back();
        for (const PageItem &it : pages.back())
            lines.back().push_back(it.kind == PageItem::Kind::Text ? it.lines() : QStringList());
    }
    std::vector<QFont> fonts;
    for (const FontSpec &f : doc.fonts)
        fonts.push_back(TextMeasurer::qfont(f));
    QTemporaryDir dir;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QPdfWriter w(dir.filePath(QStringLiteral("bare.pdf")));
        w.setResolution(1200);
        w.setPageSize(QPageSize(QPageSize::A4));
        // Without margins the origin is the corner of the sheet, which is where the item
        // coordinates are counted from.
        w.setPageMargins(QMarginsF());
        QPainter p(&w);
        QPen pen(Qt::black);
        pen.setCapStyle(Qt::FlatCap);
        p.setBrush(Qt::NoBrush);
        for (size_t i = 0; i < pages.size(); ++i) {
            // The writer opens with its first page ready, so a new one is asked for only from the
            // second on; otherwise the file would begin with a blank sheet.
            if (i)
                w.newPage();
            // The painter's transform survives newPage(). Without the reset the scales would
            // multiply, and page two would be drawn at 0.22 instead of 0.47.
            p.resetTransform();
            // Items are measured in hundredths of a millimetre, 2540 to the inch, and the writer
            // has 1200 dots to the inch: the A4 width of 21000 becomes about 9921 dots.
            p.scale(1200 / 2540.0, 1200 / 2540.0);
            // No item font matches -1, so the first text on each page sets its font; after that
            // setFont is called only when the index changes.
            int font = -1;
            for (size_t k = 0; k < pages[i].size(); ++k) {
                const PageItem &it = pages[i][k];
                if (it.kind == PageItem::Kind::Text) {
                    if (it.font != font)
                        p.setFont(fonts[size_t(font = it.font)]);
                    p.setPen(Qt::black);
                    // Each string is already one line of the split text, so the painter must not
                    // break it again, and a line wider than its box runs over the edge instead of
                    // being cut.
                    const int align = Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip
                        | (it.align == HAlign::Right ? Qt::AlignRight
                           : it.align == HAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft);
                    const QStringList &ls = lines[i][k];
                    for (qsizetype l = 0; l < ls.size(); ++l)
                        p.drawText(QRectF(it.x, it.y + l * it.lineHeight, it.w, it.lineHeight), align, ls[l]);
                    continue;
                }
                // Qt takes a pen of width 0 as cosmetic, one device dot whatever the scale. The
                // floor of 1 keeps such lines at a hundredth of a millimetre.
                pen.setWidthF(qMax(1, it.penWidth));
                pen.setStyle(it.penStyle == PenStyle::Dot ? Qt::DotLine
                             : it.penStyle == PenStyle::Dash ? Qt::DashLine : Qt::SolidLine);
                p.setPen(pen);
                if (it.kind == PageItem::Kind::Line)
                    p.drawLine(QLineF(it.x, it.y, it.x + it.w, it.y + it.h));
                else
                    p.drawRect(QRectF(it.x, it.y, it.w, it.h));
            }
        }
        // Ending the painter finishes the PDF, so this has to come before the clock is read or the
        // closing part of the file would go unmeasured.
        p.end();
        pdfSamples[1].push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["pages"] = doc.pageCount();
}
BENCHMARK(BM_BarePdfWriter1000Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

// What the preview does before it can show anything: start the layout, lay out page one,
// paint it at screen size.
void BM_FirstPageOf10000(benchmark::State &state)
{
    const Report r = movementReport();
    for (auto _ : state) {
        // Declared before the layout, which is given its address, so it is destroyed after it.
        MovementReader reader(rowsFor(10000));
        ReportLayout layout{ReportJob(r, &reader)};
        layout.layoutPages(1);
        QImage img(800, 1131, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        // Both axes use the one factor that fits 21000 units into 800 pixels; the A4 height of
        // 29700 then takes 1131 pixels, the height of the image.
        p.scale(800.0 / 21000, 800.0 / 21000);
        PagePainter(layout.document()).paint(p, 0);
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_FirstPageOf10000)->Unit(benchmark::kMillisecond);

// A dense statement: fourteen framed columns in 6 pt, rows 2.8 mm high, a hundred rows and
// some fifteen hundred items to the A4 page, the densest the program lays out.
Report denseReport()
{
    Report r;
    r.name = QStringLiteral("Оборотная ведомость");
    r.dataset = QStringLiteral("MoveQry");
    r.columnHeader.height = mm(6);
    const struct {
        const char *title, *field;
        const char *mask;
    } cols[] = {{"Дата", "DATA", ""},          {"Клиент", "CLIENT", ""},         {"Товар", "TOVAR", ""},
                {"Кол.", "KOLVO", "0  "},      {"Цена", "PRICE", "0.00  "},      {"Сумма", "KOLVO * PRICE", "0.00  "},
                {"НДС", "KOLVO * PRICE * 0.2", "0.00  "}, {"С НДС", "KOLVO * PRICE * 1.2", "0.00  "},
                {"Склад", "SKLAD", ""},        {"Нач.", "KOLVO * 3", "0  "},      {"Приход", "KOLVO * 2", "0  "},
                {"Расход", "KOLVO", "0  "},    {"Кон.", "KOLVO * 4", "0  "},      {"Ст-ть", "KOLVO * PRICE * 4", "0.00  "}};
    // Fourteen columns share 190 mm, about 13.57 mm each. The count comes from the table, so an
    // added column narrows the others rather than running off the page.
    const double width = 190.0 / std::size(cols);
    double x = 0;
    for (const auto &c : cols) {
        r.columnHeader.addLabel(mm(x), 0, mm(width), mm(6), QString::fromUtf8(c.title))
            .setFrame().setBold().setSize(6).setAlign(HAlign::Center);
        Element &e = r.detail.addExpression(mm(x), 0, mm(width), mm(2.8), QString::fromUtf8(c.field))
                         .setFrame().setSize(6).setMask(QString::fromUtf8(c.mask));
        if (*c.mask)
            e.setAlign(HAlign::Right);
        // The position is summed in millimetres and converted afresh for each column, so rounding
        // in one conversion is not carried into the next.
        x += width;
    }
    r.detail.height = mm(2.8);
    return r;
}

const ReportDocument &denseDocument()
{
    static const ReportDocument doc = [] {
        const Report r = denseReport();
        // Ten thousand rows at about a hundred a page make roughly a hundred pages.
        MovementReader reader(100 * 100);
        return layoutReport(r, &reader);
    }();
    return doc;
}

// Page one painted at screen size, as the preview paints it on every repaint.
void paintFirstPage(benchmark::State &state, const ReportDocument &doc)
{
    QImage img(800, 1131, QImage::Format_RGB32);
    const PagePainter painter(doc);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.scale(800.0 / doc.pages[0].width, 800.0 / doc.pages[0].width);
        painter.paint(p, 0);
        p.end();
        benchmark::DoNotOptimize(img.bits());
    }
    // Counted after the loop, so unpacking the items for the counters does not add to the paint
    // time. The size is in UTF-16 units.
    qint64 chars = 0;
    for (const PageItem &it : doc.pages[0].items())
        chars += it.text.size();
    state.counters["items"] = doc.pages[0].itemCount();
    state.counters["chars"] = double(chars);
}

// The document is an argument, so its layout on first use is complete before the timed loop
// starts.
void BM_PaintDensePageAsLaidOut(benchmark::State &state) { paintFirstPage(state, denseDocument()); }
BENCHMARK(BM_PaintDensePageAsLaidOut)->Unit(benchmark::kMillisecond);

// The same page saved to a .vrp and read back through the reader's bounds on what a page may
// draw: it paints as fast as the page laid out.
void BM_PaintDensePageReadFromFile(benchmark::State &state)
{
    // Static because the library may call this function several times while it settles the number
    // of iterations; the file is written and read back once. A failed read aborts, since painting
    // needs page 0.
    static const ReportDocument doc = [] {
        ReportDocument d;
        if (!reportfile::deserialize(reportfile::serialize(denseDocument()), &d))
            std::abort();
        return d;
    }();
    paintFirstPage(state, doc);
}
BENCHMARK(BM_PaintDensePageReadFromFile)->Unit(benchmark::kMillisecond);

// Reading the dense report's file, every page's bounds checked; beside it the floor every read
// pays anyway, the checksum over the same bytes.
void BM_ReadDenseReportFile(benchmark::State &state)
{
    const QByteArray file = reportfile::serialize(denseDocument());
    for (auto _ : state) {
        // A new document for every pass, so the time also includes releasing the pages just read.
        ReportDocument d;
        if (!reportfile::deserialize(file, &d)) {
            // The error marks the run as failed, and the return leaves the loop at once, with no
            // counters set.
            state.SkipWithError("not read back");
            return;
        }
        benchmark::DoNotOptimize(d.pages.data());
    }
    state.counters["pages"] = denseDocument().pageCount();
    state.counters["file_mb"] = file.size() / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadDenseReportFile)->Unit(benchmark::kMillisecond);

// Takes its bytes from the same document as the read benchmark; the difference between the two
// times is what decoding and checking the pages cost.
void BM_BareChecksumOfDenseReportFile(benchmark::State &state)
{
    const QByteArray file = reportfile::serialize(denseDocument());
    for (auto _ : state)
        benchmark::DoNotOptimize(reportfile::crc32(file));
    state.counters["file_mb"] = file.size() / (1024.0 * 1024.0);
}
BENCHMARK(BM_BareChecksumOfDenseReportFile)->Unit(benchmark::kMillisecond);

// Last, so its peak is the process's peak: the whole 10 000-page report held in memory.
void BM_Layout10000PagesMemory(benchmark::State &state)
{
    const Report r = movementReport();
    double bytes = 0;
    int pages = 0;
    for (auto _ : state) {
        MovementReader reader(rowsFor(10000));
        const ReportDocument doc = layoutReport(r, &reader);
        pages = doc.pageCount();
        bytes = 0;
        // Adds up only the packed item data. Set against the peak, it shows how much of the memory
        // is the pages themselves and how much is everything else in the process.
        for (const ReportPage &p : doc.pages)
            bytes += p.packed().size();
        state.counters["peak_rss_mb"] = peakRssMb();
    }
    state.counters["pages"] = pages;
    state.counters["packed_mb"] = bytes / (1024 * 1024);
}
// One pass is enough, as the high-water mark cannot drop on a second.
BENCHMARK(BM_Layout10000PagesMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object exists, so that whatever reads the locale at startup
    // already finds it.
    qputenv("LANG", "ru_RU.UTF-8");
    // Text measuring and painting need this object alive. It takes Qt's own arguments out of argv
    // first, and the benchmark library then parses what is left.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fastest sample is the one least disturbed by other load. The check for an empty list
    // matters because min_element would return end(), which must not be dereferenced.
    auto best = [](const std::vector<double> &v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); };
    const double ours = best(pdfSamples[0]), bare = best(pdfSamples[1]);
    // A filter on the command line can leave out either PDF benchmark; its best is then 0, and the
    // comparison is not printed rather than divided by zero. With 1500 ms against 1000 ms the
    // ratio reads 1.50.
    if (ours > 0 && bare > 0)
        std::printf("\nPDF of 1 000 pages: ours %.0f ms   bare %.0f ms   ratio %.2f\n", ours, bare, ours / bare);
    return 0;
}
