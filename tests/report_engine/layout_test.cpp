#include "DisplayMask.h"
#include "TestSupport.h"
#include "TextMeasurer.h"

using namespace varnok::report;
using namespace varnok::report::test;

namespace {

Report listReport()
{
    Report r;
    r.dataset = QStringLiteral("Q");
    r.title.height = mm(10);
    r.title.addLabel(0, 0, mm(100), mm(6), QStringLiteral("Заголовок"));
    r.columnHeader.height = mm(6);
    r.columnHeader.addLabel(0, 0, mm(50), mm(6), QStringLiteral("Шапка"));
    Group &g = r.addGroup(QStringLiteral("Q.CODE"));
    g.header.height = mm(6);
    g.header.addExpression(0, 0, mm(80), mm(6), QStringLiteral("'Группа ' + Q.CODE"));
    g.footer.height = mm(6);
    g.footer.addExpression(0, 0, mm(80), mm(6), QStringLiteral("SUM(Q.AMOUNT)"))
        .setMask(QStringLiteral("0.00"))
        .setResetAfterPrint();
    r.detail.height = mm(6);
    r.detail.addLabel(0, 0, mm(10), mm(6), QStringLiteral("*"));
    r.detail.addField(mm(20), 0, mm(30), mm(6), QStringLiteral("AMOUNT")).setMask(QStringLiteral("0.00"));
    r.detail.addField(mm(60), 0, mm(30), mm(6), QStringLiteral("NAME"));
    r.summary.height = mm(6);
    r.summary.addExpression(0, 0, mm(80), mm(6), QStringLiteral("'Всего ' + SUM(Q.AMOUNT)"));
    return r;
}

} // namespace

TEST(ReportLayout, EmptyReportPrintsTitleOneEmptyDetailAndSummary)
{
    const Report r = listReport();
    MemoryDataReader empty(QStringList{"CODE", "AMOUNT", "NAME"}, {});
    MemoryDataReader closed(QStringList{"CODE", "AMOUNT", "NAME"}, {{"A", 1.0, "x"}});
    closed.setOpen(false);
    ReportDataReader *const readers[] = {&empty, &closed, nullptr};
    for (ReportDataReader *reader : readers) {
        const ReportDocument doc = layoutChecked(r, reader);
        ASSERT_EQ(doc.pageCount(), 1);
        // No group bands; the masked empty field prints 0, the unmasked one nothing.
        EXPECT_EQ(texts(doc, 0), (QStringList{"Заголовок", "Шапка", "*", "0,00", "Всего 0"}));
    }
    Report silent = listReport();
    silent.printIfEmpty = false;
    EXPECT_EQ(layoutChecked(silent, &empty).pageCount(), 0);
}

TEST(ReportLayout, NestedGroupsCloseInnerFirstAndSumsResetAfterPrint)
{
    Report r;
    r.detail.height = mm(5);
    r.detail.addField(0, 0, mm(20), mm(5), QStringLiteral("AMOUNT"));
    for (const char *key : {"W", "G"}) {
        Group &g = r.addGroup(QString::fromLatin1(key));
        g.header.height = mm(5);
        g.header.addExpression(0, 0, mm(50), mm(5), QStringLiteral("'H' + %1").arg(key));
        g.footer.height = mm(5);
        g.footer.addExpression(0, 0, mm(50), mm(5), QStringLiteral("'F' + %1 + '=' + SUM(AMOUNT)").arg(key))
            .setResetAfterPrint();
    }
    r.summary.height = mm(5);
    r.summary.addExpression(0, 0, mm(50), mm(5), QStringLiteral("'S=' + SUM(AMOUNT)"));
    // G2 under W1 and under W2: a change of W closes G too, though G is the same.
    MemoryDataReader data(QStringList{"W", "G", "AMOUNT"},
                          {{"1", "a", 1}, {"1", "a", 2}, {"1", "b", 4}, {"2", "b", 8}});
    const ReportDocument doc = layoutChecked(r, &data);
    EXPECT_EQ(allTexts(doc),
              (QStringList{"H1", "Ha", "1", "2", "Fa=3", "Hb", "4", "Fb=4", "F1=7",
                           "H2", "Hb", "8", "Fb=8", "F2=8", "S=15"}));
}

TEST(ReportLayout, BandMovedToNextPageIsCountedOnce)
{
    Report r = listReport();
    r.groups.clear();
    r.detail.addExpression(mm(100), 0, mm(30), mm(6), QStringLiteral("SUM(AMOUNT)"));
    // 277 mm printable: title 10 + header 6 leave 261 mm = 43.5 rows of 6 mm.
    std::vector<std::vector<QVariant>> rows;
    for (int i = 1; i <= 60; ++i)
        rows.push_back({"A", 1.0, QStringLiteral("r%1").arg(i)});
    MemoryDataReader data(QStringList{"CODE", "AMOUNT", "NAME"}, rows);
    const ReportDocument doc = layoutChecked(r, &data);
    ASSERT_EQ(doc.pageCount(), 2);
    const QStringList p1 = texts(doc, 0), p2 = texts(doc, 1);
    EXPECT_EQ(p1.count(QStringLiteral("*")), 43);
    EXPECT_EQ(p2.count(QStringLiteral("*")), 17);
    EXPECT_EQ(p2.first(), QStringLiteral("Шапка")); // the column header repeats
    EXPECT_TRUE(p2.contains(QStringLiteral("44")));                // running total goes on from 43
    EXPECT_EQ(p2.last(), QStringLiteral("Всего 60"));
    const std::vector<PageItem> items = textItems(doc, 1);
    const PageItem *first = findText(items, QStringLiteral("r44"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->y, mm(10) + mm(6)); // right under the header at the top margin
    for (const PageItem &it : textItems(doc, 0))
        EXPECT_LE(it.y + it.h, mm(297 - 10));
}

TEST(ReportLayout, OversizeBandIsClippedOnAFreshPageNotRetried)
{
    Report r;
    r.title.height = mm(20);
    r.title.addLabel(0, 0, mm(50), mm(5), QStringLiteral("T"));
    r.detail.height = mm(400);
    r.detail.addField(0, 0, mm(50), mm(5), QStringLiteral("NAME"));
    r.detail.addField(0, mm(390), mm(50), mm(5), QStringLiteral("NAME")); // below any page
    r.detail.addRectangle(0, 0, mm(100), mm(400));
    r.detail.addVLine(mm(120), 0, mm(400));
    MemoryDataReader data(QStringList{"NAME"}, {{"a"}, {"b"}});
    const ReportDocument doc = layoutChecked(r, &data);
    ASSERT_EQ(doc.pageCount(), 3); // title, then each record cut on a page of its own
    EXPECT_EQ(texts(doc, 1), QStringList{"a"});
    EXPECT_EQ(texts(doc, 2), QStringList{"b"});
    for (int p = 1; p < 3; ++p)
        for (const PageItem &it : doc.pages[size_t(p)].items()) {
            EXPECT_GE(it.y, mm(10));
            EXPECT_LE(it.y + it.h, mm(297 - 10)) << int(it.kind);
        }
}

TEST(ReportLayout, LongTextWrapsOrClipsInsideItsCell)
{
    Report r;
    r.detail.height = mm(5);
    const QString longText = QStringLiteral("Очень длинное наименование товара, которое не входит в ячейку");
    r.detail.addField(0, 0, mm(30), mm(5), QStringLiteral("NAME")).setFrame().setAutoStretch();
    r.detail.addField(mm(30), 0, mm(20), mm(5), QStringLiteral("SUM")).setFrame().setAlign(HAlign::Right);
    r.detail.addField(mm(50), 0, mm(15), mm(5), QStringLiteral("NAME")).setFrame(); // clips
    r.detail.addField(mm(65), 0, mm(15), mm(5), QStringLiteral("SUM")).setFrame();
    MemoryDataReader data(QStringList{"NAME", "SUM"}, {{longText, 5}, {"x", 6}});
    const ReportDocument doc = layoutChecked(r, &data);
    ASSERT_EQ(doc.pageCount(), 1);
    const std::vector<PageItem> items = doc.pages[0].items();
    TextMeasurer measure;
    const FontSpec f;
    const PageItem *wrapped = nullptr, *clipped = nullptr;
    Coord rowBottom = 0;
    for (const PageItem &it : items) {
        if (it.kind == PageItem::Kind::Text && it.lines().size() > 1)
            wrapped = &it;
        if (it.kind == PageItem::Kind::Text && it.x == mm(10 + 50) + 50 && it.y < mm(15))
            clipped = &it;
        if (it.kind == PageItem::Kind::Rect && it.y == mm(10))
            rowBottom = qMax(rowBottom, it.y + it.h);
    }
    ASSERT_NE(wrapped, nullptr);
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(wrapped->lines().join(u' '), longText);
    for (const QString &line : wrapped->lines())
        EXPECT_LE(measure.width(f, line), wrapped->w) << line;
    EXPECT_LE(wrapped->x + wrapped->w, mm(10 + 30)); // stays left of its neighbour
    EXPECT_TRUE(longText.startsWith(clipped->text));
    EXPECT_LT(clipped->text.size(), longText.size());
    EXPECT_LE(measure.width(f, clipped->text), clipped->w);
    // The row grew with the wrapped cell and every framed cell of it grew alike.
    EXPECT_GT(rowBottom, mm(10 + 5));
    for (const PageItem &it : items) {
        if (it.kind == PageItem::Kind::Rect && it.y == mm(10)) {
            EXPECT_EQ(it.y + it.h, rowBottom);
        }
    }
    // The next row starts under the stretched one.
    const std::vector<PageItem> pageTexts = textItems(doc, 0);
    const PageItem *next = findText(pageTexts, QStringLiteral("x"));
    ASSERT_NE(next, nullptr);
    EXPECT_GE(next->y, rowBottom);
}

TEST(ReportLayout, CompositePrintsMembersInAddOrderOnTheSamePages)
{
    Report in, out;
    for (auto [rep, name] : {std::pair{&in, "Приход"}, std::pair{&out, "Расход"}}) {
        rep->title.height = mm(7);
        rep->title.addLabel(0, 0, mm(50), mm(5), QString::fromUtf8(name));
        rep->detail.height = mm(5);
        rep->detail.addField(0, 0, mm(50), mm(5), QStringLiteral("WHO"));
        rep->summary.height = mm(5);
        rep->summary.addExpression(0, 0, mm(50), mm(5), QStringLiteral("'Оборот ' + SUM(S)"));
    }
    MemoryDataReader inData(QStringList{"WHO", "S"}, {{"Иванов", 10}, {"Петров", 5}});
    MemoryDataReader outData(QStringList{"WHO", "S"}, {{"Сидоров", 3}});
    CompositeReport composite;
    composite.onAddReports = [&](CompositeReport &c) {
        c.addReport(in, &inData);
        c.addReport(out, &outData);
    };
    const ReportDocument doc = layoutReport(composite.job());
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(texts(doc, 0), (QStringList{"Приход", "Иванов", "Петров", "Оборот 15", "Расход",
                                          "Сидоров", "Оборот 3"}));
    const std::vector<PageItem> items = textItems(doc, 0);
    EXPECT_EQ(findText(items, QStringLiteral("Расход"))->y, mm(10 + 7 + 5 + 5 + 5));
}

TEST(ReportLayout, ReportsFormulaErrorsAndLaysOutIncrementally)
{
    Report r = listReport();
    r.detail.addExpression(0, 0, mm(10), mm(5), QStringLiteral("AMOUNT +"));
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < 500; ++i)
        rows.push_back({QString::number(i / 10), 1.0, "n"});
    MemoryDataReader data(QStringList{"CODE", "AMOUNT", "NAME"}, rows);
    ReportLayout layout{ReportJob(r, &data)};
    layout.layoutPages(1);
    EXPECT_FALSE(layout.finished());
    EXPECT_GE(layout.completePages(), 1);
    EXPECT_LE(layout.document().pageCount(), 2); // only as far as asked
    EXPECT_EQ(layout.errors().size(), 1);
    const ReportDocument partialFirst = layout.document();
    layout.run();
    EXPECT_TRUE(layout.finished());
    EXPECT_GT(layout.document().pageCount(), 5);
    EXPECT_TRUE(layout.document().pages[0] == partialFirst.pages[0]);
}

namespace {

// Groups of a given size on A4 pages of 6 mm bands; header, detail and footer texts start
// with "H", "D" and "F", so a page's sequence of band kinds can be read off its texts.
struct KeptGroups {
    Report r;
    MemoryDataReader data;
    KeptGroups(const std::vector<int> &sizes, int nested)
    {
        r.title.height = mm(10);
        r.title.addLabel(0, 0, mm(100), mm(6), QStringLiteral("T"));
        r.columnHeader.height = mm(6);
        r.columnHeader.addLabel(0, 0, mm(50), mm(6), QStringLiteral("C"));
        for (int level = 0; level < nested; ++level) {
            const QString key = level == 0 ? QStringLiteral("G") : QStringLiteral("G + '.' + 'x'");
            Group &g = r.addGroup(key);
            g.header.height = mm(6);
            g.header.addExpression(0, 0, mm(80), mm(6), QStringLiteral("'H%1 ' + G").arg(level));
            g.footer.height = mm(6);
            g.footer.addExpression(0, 0, mm(80), mm(6), QStringLiteral("'F%1 ' + G").arg(level));
        }
        r.detail.height = mm(6);
        r.detail.addExpression(0, 0, mm(80), mm(6), QStringLiteral("'D ' + G + ' ' + N"));
        data = MemoryDataReader(QStringList{"G", "N"}, {});
        for (size_t g = 0; g < sizes.size(); ++g)
            for (int i = 1; i <= sizes[g]; ++i)
                data.addRow({QString(QChar(u'A' + int(g))), i});
    }
};

// The band kinds of a page in order ('T', 'C', 'H', 'D', 'F').
QString kinds(const ReportDocument &doc, int page)
{
    QString out;
    for (const QString &t : texts(doc, page))
        out += t.at(0);
    return out;
}

} // namespace

// Wherever the page breaks fall, no page ends on a group header and no page opens with a
// footer: the header goes over with the first row, the footer takes the last row along.
TEST(ReportLayout, GroupHeadersAndFootersStayWithTheirRows)
{
    for (int nested = 1; nested <= 2; ++nested) {
        for (int first = 30; first <= 46; ++first) {
            KeptGroups k({first, 12, 3}, nested);
            const ReportDocument doc = layoutChecked(k.r, &k.data);
            ASSERT_GE(doc.pageCount(), 2);
            int rows = 0;
            for (int p = 0; p < doc.pageCount(); ++p) {
                const QString page = kinds(doc, p);
                const std::string where = "nested " + std::to_string(nested) + ", first group "
                    + std::to_string(first) + ", page " + std::to_string(p + 1) + ": " + page.toStdString();
                EXPECT_FALSE(page.endsWith(u'H')) << where;
                EXPECT_TRUE(p == 0 || page.startsWith(u'C')) << where;
                EXPECT_FALSE(p > 0 && page.mid(1).startsWith(u'F')) << where;
                rows += int(page.count(u'D'));
                for (const PageItem &it : textItems(doc, p))
                    EXPECT_LE(it.y + it.h, mm(297 - 10)) << where;
            }
            EXPECT_EQ(rows, first + 15) << "every row once";
            EXPECT_EQ(allTexts(doc).count(QStringLiteral("F0 C")), 1);
        }
    }
}

// The moves themselves: a header that would be last on page 1 opens page 2, and a footer
// that would open page 2 brings the group's last row with it.
TEST(ReportLayout, KeepingTogetherMovesOnlyWhatMust)
{
    // 10 + 6 mm of title and header leave 261 mm: 43 bands of 6 mm.
    KeptGroups header({40, 5}, 1); // H A, 40 rows, F A fill 42 bands; H B would be the 43rd
    ReportDocument doc = layoutChecked(header.r, &header.data);
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(texts(doc, 0).last(), QStringLiteral("F0 A"));
    EXPECT_EQ(texts(doc, 1).mid(0, 3), (QStringList{"C", "H0 B", "D B 1"}));

    KeptGroups footer({42, 5}, 1); // H A and 42 rows fill page 1; F A would open page 2
    doc = layoutChecked(footer.r, &footer.data);
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(texts(doc, 0).last(), QStringLiteral("D A 41"));
    EXPECT_EQ(texts(doc, 1).mid(0, 3), (QStringList{"C", "D A 42", "F0 A"}));
    // Rows that are not next to a break stay where they were.
    const std::vector<PageItem> items = textItems(doc, 0);
    EXPECT_EQ(findText(items, QStringLiteral("D A 41"))->y, mm(10 + 10 + 6 + 6 * 41));
}

// A group header taller than a page with its first row cannot be kept with it: the bands go
// one by one rather than pushing each other on forever.
TEST(ReportLayout, ABlockTallerThanAPageIsPlacedBandByBand)
{
    KeptGroups k({3, 3}, 1);
    k.r.groups[0].header.height = mm(270);
    const ReportDocument doc = layoutChecked(k.r, &k.data);
    EXPECT_EQ(allTexts(doc).count(QStringLiteral("H0 A")), 1);
    EXPECT_EQ(allTexts(doc).filter(QStringLiteral("D ")).size(), 6);
    EXPECT_LE(doc.pageCount(), 6);
}
