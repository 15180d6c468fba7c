// Boxes that grow with their text and what they do to the rest of the band and the page.
#include "TestSupport.h"
#include "TextMeasurer.h"

#include <algorithm>

using namespace varnok::report;
using namespace varnok::report::test;

namespace {

const QString address = QStringLiteral(
    "170100, Тверская обл., Калининский р-н, пос. Эммаус, ул. Центральная, д. 12, корп. 3, офис 7");

bool overlap(const PageItem &a, const PageItem &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Every text's box holds its lines, and no two texts share any part of the page.
void expectApart(const std::vector<PageItem> &items)
{
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_GE(items[i].h, Coord(items[i].lines().size()) * items[i].lineHeight) << items[i].text;
        for (size_t j = i + 1; j < items.size(); ++j)
            EXPECT_FALSE(overlap(items[i], items[j])) << items[i].text << " / " << items[j].text;
    }
}

// A firm's block: name, then an address that may wrap, then phone and bank details under it,
// at the left; the same for a second firm at the right; a line across both at the foot.
Report partiesReport()
{
    Report r;
    r.title.height = mm(40);
    for (Coord x : {Coord(0), mm(100)}) {
        r.title.addLabel(x, 0, mm(12), mm(4), QStringLiteral("Адрес:"));
        r.title.addField(x + mm(12), 0, mm(70), mm(4), x == 0 ? QStringLiteral("LEFT") : QStringLiteral("RIGHT"))
            .setAutoStretch();
        r.title.addLabel(x, mm(4), mm(16), mm(4), QStringLiteral("Телефон:"));
        r.title.addField(x + mm(16), mm(4), mm(40), mm(4), QStringLiteral("PHONE"));
        r.title.addHLine(x + mm(16), mm(8), mm(40)); // under the phone, on its box's foot
        r.title.addLabel(x, mm(10), mm(10), mm(4), QStringLiteral("БИК"));
    }
    r.title.addLabel(0, mm(20), mm(190), mm(4), QStringLiteral("Грузоотправитель: он же"));
    r.title.addLabel(0, mm(30), mm(20), mm(4), QStringLiteral("Подвал"));
    return r;
}

} // namespace

// A wrapped address moves down what lies under it on its side of the band, and only there;
// what spans both sides moves with the side that moved most, and the band keeps its foot.
TEST(ReportGrowth, AWrappedBoxPushesWhatLiesUnderItOnItsSide)
{
    const Report r = partiesReport();
    MemoryDataReader data(QStringList{"LEFT", "RIGHT", "PHONE"}, {{address, QStringLiteral("г. Тверь"), "+7 4822 123456"}});
    const ReportDocument doc = layoutChecked(r, &data);
    ASSERT_EQ(doc.pageCount(), 1);
    const std::vector<PageItem> items = textItems(doc, 0);
    const PageItem *wrapped = findText(items, address);
    ASSERT_EQ(wrapped, nullptr) << "wrapped onto lines";
    const PageItem *left = nullptr;
    for (const PageItem &it : items)
        if (it.lines().size() > 1)
            left = &it;
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->lines().join(u' '), address);
    const Coord grow = Coord(left->lines().size()) * left->lineHeight - mm(4); // over its 4 mm
    ASSERT_GT(grow, 0);

    std::vector<const PageItem *> phones, biks;
    for (const PageItem &it : items) {
        if (it.text == QStringLiteral("Телефон:"))
            phones.push_back(&it);
        if (it.text == QStringLiteral("БИК"))
            biks.push_back(&it);
    }
    ASSERT_EQ(phones.size(), 2u);
    ASSERT_EQ(biks.size(), 2u);
    const Coord top = mm(10); // the page's top margin
    const auto leftFirst = [](const PageItem *a, const PageItem *b) { return a->x < b->x; };
    std::sort(phones.begin(), phones.end(), leftFirst);
    std::sort(biks.begin(), biks.end(), leftFirst);
    EXPECT_EQ(phones[0]->y, top + mm(4) + grow);
    EXPECT_EQ(phones[1]->y, top + mm(4)) << "the other side keeps its place";
    EXPECT_EQ(biks[0]->y, top + mm(10) + grow);
    EXPECT_EQ(biks[1]->y, top + mm(10));
    EXPECT_EQ(findText(items, QStringLiteral("Грузоотправитель: он же"))->y, top + mm(20) + grow);
    EXPECT_EQ(findText(items, QStringLiteral("Подвал"))->y, top + mm(30) + grow);
    // The phone's rule moved with its field.
    int rules = 0;
    for (const PageItem &it : doc.pages[0].items())
        if (it.kind == PageItem::Kind::Line && it.h == 0) {
            ++rules;
            EXPECT_EQ(it.y, top + mm(8) + (it.x < mm(10 + 100) ? grow : 0)) << it.x;
        }
    EXPECT_EQ(rules, 2);
    expectApart(items);
}

// A row's cells share its height whichever of them wraps furthest, and the rows below start
// under the tallest.
TEST(ReportGrowth, TheCellsOfARowShareItsHeight)
{
    Report r;
    r.detail.height = mm(5);
    r.detail.addField(0, 0, mm(30), mm(5), QStringLiteral("WHO")).setFrame().setAutoStretch();
    r.detail.addField(mm(30), 0, mm(40), mm(5), QStringLiteral("WHAT")).setFrame().setAutoStretch();
    r.detail.addField(mm(70), 0, mm(25), mm(5), QStringLiteral("SUM")).setFrame().setAlign(HAlign::Right);
    const QString who = QStringLiteral("Муниципальное учреждение «Центр»");
    MemoryDataReader data(QStringList{"WHO", "WHAT", "SUM"},
                          {{who, QStringLiteral("оплата по счёту № 17 от 18.02.2003 за поставку товаров по "
                                                "договору № 5 от 01.01.2003"),
                            123456.78},
                           {QStringLiteral("ООО «Тверь»"), QStringLiteral("возврат"), 1.5}});
    const ReportDocument doc = layoutChecked(r, &data);
    std::vector<PageItem> rects;
    for (const PageItem &it : doc.pages[0].items())
        if (it.kind == PageItem::Kind::Rect)
            rects.push_back(it);
    ASSERT_EQ(rects.size(), 6u);
    // The second cell wraps to more lines than the first; all three take its height.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rects[size_t(i)].y, mm(10));
        EXPECT_EQ(rects[size_t(i)].h, rects[1].h) << "cell " << i;
        EXPECT_EQ(rects[size_t(3 + i)].y, mm(10) + rects[1].h) << "next row, cell " << i;
        EXPECT_EQ(rects[size_t(3 + i)].h, mm(5));
    }
    EXPECT_GT(rects[1].h, mm(5) * 2);
    expectApart(textItems(doc, 0));
}

// A text that must keep its box steps down in size until it fits: on one line, or on the
// lines its box has room for. At the smallest size what is left over is cut inside the box.
TEST(ReportGrowth, ShrinkToFitKeepsTheBoxAndShowsTheWholeText)
{
    Report r;
    r.title.height = mm(30);
    r.title.addField(0, 0, mm(45), mm(4), QStringLiteral("NAME")).setSize(8).setShrinkToFit();
    r.title.addField(0, mm(10), mm(45), mm(8), QStringLiteral("ADDRESS")).setSize(8).setWordWrap().setShrinkToFit();
    r.title.addField(0, mm(20), mm(10), mm(4), QStringLiteral("ADDRESS")).setSize(8).setWordWrap().setShrinkToFit();
    r.title.addLabel(0, mm(4), mm(45), mm(4), QStringLiteral("под именем"));
    const QString name = QStringLiteral("ОАО «Тверской вагоностроительный завод»");
    MemoryDataReader data(QStringList{"NAME", "ADDRESS"}, {{name, address}});
    const ReportDocument doc = layoutChecked(r, &data);
    const std::vector<PageItem> items = textItems(doc, 0);
    TextMeasurer measure;
    const PageItem *n = findText(items, name);
    ASSERT_NE(n, nullptr) << "the whole name on one line";
    const FontSpec &nf = doc.fonts.at(n->font);
    EXPECT_LT(nf.tenthsPt, 80);
    EXPECT_GE(nf.tenthsPt, 50);
    EXPECT_LE(measure.width(nf, name), n->w);
    EXPECT_EQ(findText(items, QStringLiteral("под именем"))->y, mm(10 + 4)) << "nothing moved";

    const PageItem *a = nullptr, *cut = nullptr;
    for (const PageItem &it : items) {
        if (it.y == mm(10 + 10))
            a = &it;
        if (it.y >= mm(10 + 20))
            cut = &it;
    }
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->lines().join(u' '), address);
    EXPECT_LE(Coord(a->lines().size()) * a->lineHeight, mm(8));
    EXPECT_LT(doc.fonts.at(a->font).tenthsPt, 80);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(doc.fonts.at(cut->font).tenthsPt, 50) << "the floor";
    EXPECT_LE(cut->y + cut->h, mm(10 + 24));
    EXPECT_LE(Coord(cut->lines().size()) * cut->lineHeight, mm(4));
    expectApart(items);
}

namespace {

// Products with their movements: a heading, column heads, rows and a balance per product.
struct Card {
    Report r;
    MemoryDataReader data{QStringList{"NAME", "N"}, {}};
    explicit Card(const std::vector<int> &rows)
    {
        r.title.height = mm(10);
        r.title.addLabel(0, 0, mm(100), mm(6), QStringLiteral("Движение"));
        Group &g = r.addGroup(QStringLiteral("NAME"));
        g.header.height = mm(12);
        g.header.addExpression(0, 0, mm(100), mm(6), QStringLiteral("'Товар ' + NAME"));
        g.header.addLabel(0, mm(6), mm(30), mm(6), QStringLiteral("Кол-во")).setFrame();
        g.continued.height = mm(12);
        g.continued.addExpression(0, 0, mm(100), mm(6), QStringLiteral("'Товар ' + NAME + ' (продолжение)'"));
        g.continued.addLabel(0, mm(6), mm(30), mm(6), QStringLiteral("Кол-во")).setFrame();
        g.footer.height = mm(6);
        g.footer.addExpression(0, 0, mm(80), mm(6), QStringLiteral("'Остаток ' + NAME"));
        r.detail.height = mm(6);
        r.detail.addExpression(0, 0, mm(80), mm(6), QStringLiteral("'Строка ' + NAME + ' ' + N"));
        for (size_t p = 0; p < rows.size(); ++p)
            for (int i = 1; i <= rows[p]; ++i)
                data.addRow({QString(QChar(u'A' + int(p))), i});
    }
};

} // namespace

// A product's table that runs over a page starts the next one with its heading marked as
// continued and its column heads; a product that starts on a new page has its own heading
// only, the balance never opens a page alone, and the repeats are not rows of the report.
TEST(ReportGrowth, AContinuedGroupRepeatsItsHeadingAndColumnHeads)
{
    for (int first = 38; first <= 46; ++first) {
        Card c({first, 50, 3});
        int headersSeen = 0;
        ReportLayout layout(ReportJob(c.r, &c.data));
        layout.setBandObserver([&](const Report &, BandRole role, const std::vector<ShownElement> &) {
            headersSeen += role == BandRole::GroupHeader;
        });
        layout.run();
        const ReportDocument doc = layout.takeDocument();
        ASSERT_GE(doc.pageCount(), 3);
        int rows = 0;
        for (int p = 0; p < doc.pageCount(); ++p) {
            const QStringList t = texts(doc, p);
            const std::string where = "first product " + std::to_string(first) + ", page " + std::to_string(p + 1)
                + ": " + t.mid(0, 4).join(u',').toStdString();
            rows += int(t.filter(QStringLiteral("Строка ")).size());
            EXPECT_FALSE(t.last().startsWith(QStringLiteral("Товар"))) << where;
            if (p == 0)
                continue;
            ASSERT_GE(t.size(), 3) << where;
            const QString product = t[0].mid(6, 1);
            if (t[0].endsWith(QStringLiteral("(продолжение)"))) {
                EXPECT_EQ(t[1], QStringLiteral("Кол-во")) << where;
                EXPECT_TRUE(t[2].startsWith(QStringLiteral("Строка ") + product)) << where;
                EXPECT_EQ(t.filter(QStringLiteral("(продолжение)")).size(), 1) << where;
            } else {
                EXPECT_EQ(t[0], QStringLiteral("Товар ") + product) << where;
                EXPECT_EQ(t[1], QStringLiteral("Кол-во")) << where;
            }
            // A page never opens with a balance: its last row comes along.
            EXPECT_FALSE(t[2].startsWith(QStringLiteral("Остаток"))) << where;
        }
        EXPECT_EQ(rows, first + 53);
        EXPECT_EQ(headersSeen, 3) << "the repeats are not shown as headers";
        const QStringList all = allTexts(doc);
        EXPECT_GE(all.filter(QStringLiteral("Товар B (продолжение)")).size(), 1);
        EXPECT_EQ(all.filter(QStringLiteral("Товар C (продолжение)")).size(), 0);
    }
}

// A walk for the rows alone (a spreadsheet) shows its observer the very bands the pages do, in
// the same order with the same values and texts, running sums and their resets included, the
// repeats on new pages left out as there; and it lays out no page.
TEST(ReportGrowth, ARowsOnlyWalkObservesWhatThePagesShowAndMakesNoPage)
{
    Card c({45, 50, 3});
    Group &g = c.r.groups.front();
    g.footer.addExpression(mm(80), 0, mm(40), mm(6), QStringLiteral("SUM(N)")).setMask(QStringLiteral("0.00")).setResetAfterPrint();
    c.r.summary.height = mm(6);
    c.r.summary.addLabel(0, 0, mm(40), mm(6), QStringLiteral("Всего"));
    c.r.summary.addExpression(mm(80), 0, mm(40), mm(6), QStringLiteral("SUM(N)")).setMask(QStringLiteral("0.00"));
    c.r.detail.addField(mm(80), 0, mm(60), mm(6), QStringLiteral("NAME")).setWordWrap().setAutoStretch();
    auto walk = [&](bool rowsOnly, int *pages) {
        QStringList seen;
        ReportLayout layout(ReportJob(c.r, &c.data));
        layout.setRowsOnly(rowsOnly);
        layout.setBandObserver([&](const Report &, BandRole role, const std::vector<ShownElement> &shown) {
            QString line = QString::number(int(role)) + u':';
            for (const ShownElement &e : shown)
                line += e.text + u'=' + e.value.display(QString()) + u'|';
            seen << line;
        });
        layout.run();
        *pages = layout.document().pageCount();
        return seen;
    };
    int pages = 0, none = -1;
    const QStringList full = walk(false, &pages), rows = walk(true, &none);
    ASSERT_GE(pages, 3);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(rows, full);
    EXPECT_EQ(full.size(), 1 + 3 + 98 + 3 + 1) << "title, headers, lines, footers, summary";
    // The sums restart with each product and the summary has them all.
    const QStringList footers = full.filter(QStringLiteral("Остаток"));
    ASSERT_EQ(footers.size(), 3);
    EXPECT_TRUE(footers[0].endsWith(QStringLiteral("=1035|"))) << footers[0];
    EXPECT_TRUE(footers[1].endsWith(QStringLiteral("=1275|"))) << footers[1];
    EXPECT_TRUE(footers[2].endsWith(QStringLiteral("=6|"))) << footers[2];
    EXPECT_TRUE(full.back().endsWith(QStringLiteral("=2316|"))) << full.back();
}

// A caption whose field is pushed down moves with it even where nothing grew above the
// caption itself, and the cells of a row of boxes move together.
TEST(ReportGrowth, ALineOfAFormMovesAsOne)
{
    Report r;
    r.title.height = mm(20);
    r.title.addField(mm(20), 0, mm(60), mm(4), QStringLiteral("NAME")).setAutoStretch();
    r.title.addLabel(0, mm(6), mm(19.5), mm(4), QStringLiteral("Основание:"));
    r.title.addField(mm(20), mm(6), mm(30), mm(4), QStringLiteral("DOC"));
    r.title.addLabel(mm(50), mm(6), mm(40), mm(5), QStringLiteral("Номер")).setFrame();
    r.title.addLabel(mm(90), mm(6), mm(40), mm(5), QStringLiteral("Дата")).setFrame();
    r.title.addLabel(mm(140), mm(6), mm(20), mm(4), QStringLiteral("Поодаль"));
    MemoryDataReader data(QStringList{"NAME", "DOC"}, {{address, QStringLiteral("накладная № 17")}});
    const ReportDocument doc = layoutChecked(r, &data);
    const std::vector<PageItem> items = textItems(doc, 0);
    const Coord y = findText(items, QStringLiteral("накладная № 17"))->y;
    EXPECT_GT(y, mm(10 + 6));
    EXPECT_EQ(findText(items, QStringLiteral("Основание:"))->y, y);
    // The framed boxes hold their text a little under their top rule.
    for (const PageItem &it : doc.pages[0].items())
        if (it.kind == PageItem::Kind::Rect) {
            EXPECT_EQ(it.y, y) << it.x;
        }
    EXPECT_EQ(findText(items, QStringLiteral("Поодаль"))->y, mm(10 + 6)) << "not touching the line";
    expectApart(items);
}
