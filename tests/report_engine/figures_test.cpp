#include "DisplayMask.h"
#include "ReportRender.h"
#include "TestSupport.h"
#include "TextMeasurer.h"

#include <cmath>

using namespace varnok::report;
using namespace varnok::report::test;

namespace {

// The page item of the one text of a single-cell detail row.
PageItem onlyText(const ReportDocument &doc)
{
    const std::vector<PageItem> items = textItems(doc, 0);
    EXPECT_EQ(items.size(), 1u);
    return items.empty() ? PageItem{} : items.front();
}

struct Cell {
    double widthMm;
    HAlign align;
    const char *mask;
    double pt;
    quint8 frame;
};

} // namespace

// Amounts from a thousand to tens of milliards in the narrow cells the forms use: every
// figure prints whole, at its own size while it fits, smaller while the floor allows,
// and past the cell only at the floor.
TEST(Figures, AreNeverCutInNarrowCells)
{
    const Cell cells[] = {
        {11, HAlign::Right, "0.00  ", 10, FrameAll},   // the invoice's sales tax
        {17, HAlign::Right, "0.00   ", 10, FrameAll},  // the invoice's VAT
        {22, HAlign::Right, "0.00   ", 10, FrameAll},
        {13, HAlign::Left, "0.00", 9, FrameNone},      // the receipt's VAT
        {8, HAlign::Center, "# ###", 10, FrameAll},
        {9, HAlign::Right, "0", 10, FrameAll},
        {28.5, HAlign::Right, "0.00  ", 10, FrameAll}, // the cash page's sums
        {30, HAlign::Right, "", 10, FrameAll},         // general format
    };
    const double amounts[] = {1365.0, 2136.5, 119047.02, 396823.41, 1234567.891, 25018800119.71, 987654321.0};
    TextMeasurer measure;
    for (const Cell &c : cells) {
        for (double amount : amounts) {
            Report r;
            r.detail.height = mm(5);
            r.detail.addField(mm(20), 0, mm(c.widthMm), mm(5), QStringLiteral("S"))
                .setAlign(c.align)
                .setFrame(c.frame)
                .setSize(c.pt)
                .setMask(QString::fromLatin1(c.mask));
            MemoryDataReader data(QStringList{"S"}, {{amount}});
            const ReportDocument doc = layoutChecked(r, &data);
            const PageItem it = onlyText(doc);
            const QString whole = c.mask[0] ? formatMasked(amount, QString::fromLatin1(c.mask))
                                            : formatGeneral(amount);
            const std::string where = std::to_string(c.widthMm) + " mm " + c.mask + " " + std::to_string(amount);
            EXPECT_EQ(it.text.trimmed(), whole.trimmed()) << where;

            const FontSpec used = doc.fonts.at(it.font);
            const Coord pad = c.frame ? 50 : 0;
            const Coord left = mm(10 + 20) + pad, right = mm(10 + 20 + c.widthMm) - pad;
            EXPECT_GE(used.tenthsPt, 50) << where;
            EXPECT_LE(used.tenthsPt, int(std::lround(c.pt * 10))) << where;
            FontSpec own = used;
            own.tenthsPt = int(std::lround(c.pt * 10));
            if (measure.width(own, whole.trimmed()) <= right - left) {
                EXPECT_EQ(used, own) << "fits at its own size: " << where;
            }
            if (used.tenthsPt > 50 || measure.width(used, it.text) <= right - left) {
                // Inside its cell, drawn no wider than the box it was given.
                EXPECT_GE(it.x, left) << where;
                EXPECT_LE(it.x + it.w, right) << where;
                EXPECT_LE(measure.width(used, it.text), it.w) << where;
            } else {
                // At the floor a figure overflows, the side it spills to following its alignment.
                EXPECT_GE(it.w, measure.width(used, it.text)) << where;
                if (c.align == HAlign::Right) {
                    EXPECT_EQ(it.x + it.w, right) << where;
                } else if (c.align == HAlign::Left) {
                    EXPECT_EQ(it.x, left) << where;
                }
            }
            // The text output keeps every character of it.
            EXPECT_TRUE(toPlainText(doc).contains(whole.trimmed())) << where << "\n" << toPlainText(doc);
        }
    }
}

// A figure steps down only as far as it must, and its baseline stays with its row.
TEST(Figures, ShrinkAsLittleAsNeededAndKeepTheBaseline)
{
    Report r;
    r.detail.height = mm(5);
    r.detail.addField(0, 0, mm(30), mm(5), QStringLiteral("NAME")).setFrame();
    r.detail.addField(mm(30), 0, mm(11), mm(5), QStringLiteral("S"))
        .setFrame()
        .setAlign(HAlign::Right)
        .setMask(QStringLiteral("0.00  "));
    MemoryDataReader data(QStringList{"NAME", "S"}, {{"Сахар", 36.5}, {"Мука", 119047.02}});
    const ReportDocument doc = layoutChecked(r, &data);
    const std::vector<PageItem> items = textItems(doc, 0);
    ASSERT_EQ(items.size(), 4u);
    TextMeasurer measure;
    // 36,50 fits once some of the mask's air goes: full size, blanks cut first.
    EXPECT_TRUE(items[1].text.startsWith(QStringLiteral("36,50")));
    EXPECT_LT(items[1].text.size(), 7);
    EXPECT_EQ(doc.fonts[items[1].font], FontSpec{});
    // 119047,02 needs a smaller size; one half point more would not fit.
    const FontSpec small = doc.fonts[items[3].font];
    EXPECT_EQ(items[3].text, QStringLiteral("119047,02"));
    EXPECT_LT(small.tenthsPt, 100);
    FontSpec larger = small;
    larger.tenthsPt += 5;
    EXPECT_GT(measure.width(larger, items[3].text), items[3].w);
    EXPECT_LE(measure.width(small, items[3].text), items[3].w);
    const Coord nameBase = items[2].y + measure.ascent(doc.fonts[items[2].font]);
    const Coord figureBase = items[3].y + measure.ascent(small);
    EXPECT_LE(std::abs(nameBase - figureBase), 2) << "baselines in hundredths of a mm";
}

// Dates, fixed captions that hold a figure and text formulas of figures are figures too;
// an ordinary name still clips at its cell.
TEST(Figures, DatesAndFigureCaptionsPrintWhole)
{
    Report r;
    r.detail.height = mm(5);
    r.detail.addField(0, 0, mm(10), mm(5), QStringLiteral("D"));
    r.detail.addLabel(mm(20), 0, mm(8), mm(5), QStringLiteral("25018800119,71")).setAlign(HAlign::Right);
    r.detail.addExpression(mm(40), 0, mm(8), mm(5), QStringLiteral("'1 234 567'"));
    r.detail.addField(mm(60), 0, mm(8), mm(5), QStringLiteral("NAME"));
    const QString name = QStringLiteral("Канцелярские товары");
    MemoryDataReader data(QStringList{"D", "NAME"}, {{QDate(2003, 12, 31), name}});
    const ReportDocument doc = layoutChecked(r, &data);
    const QStringList t = texts(doc, 0);
    ASSERT_EQ(t.size(), 4);
    EXPECT_EQ(t[0], formatShortDate(QDate(2003, 12, 31)));
    EXPECT_EQ(t[1], QStringLiteral("25018800119,71"));
    EXPECT_EQ(t[2], QStringLiteral("1 234 567"));
    EXPECT_TRUE(name.startsWith(t[3]));
    EXPECT_LT(t[3].size(), name.size());
    EXPECT_EQ(doc.fonts[textItems(doc, 0)[3].font], FontSpec{}) << "a name keeps its size";
}

// Column titles break between words; a word wider than its cell sets the title smaller.
TEST(Figures, ColumnTitlesBreakBetweenWords)
{
    struct Title {
        const char *text;
        double widthMm;
        bool smaller; // one of its words is wider than the cell at 10 pt
    };
    const Title titles[] = {{"Ставка НДС", 11, true},        {"Сумма НП", 11, true},
                            {"в т.ч. акциз", 10, true},     {"Наименование товара", 59, false},
                            {"Сумма НДС", 17, false},       {"Всего с НДС", 21, false},
                            {"№ грузовой таможенной декларации", 43, false}};
    TextMeasurer measure;
    for (const Title &t : titles) {
        Report r;
        r.columnHeader.height = mm(9);
        r.columnHeader.addLabel(0, 0, mm(t.widthMm), mm(9), QString::fromUtf8(t.text))
            .setFrame()
            .setAlign(HAlign::Center)
            .setAutoStretch();
        MemoryDataReader data(QStringList{"S"}, {{1}});
        const ReportDocument doc = layoutChecked(r, &data);
        const PageItem it = onlyText(doc);
        const QStringList words = QString::fromUtf8(t.text).split(u' ');
        EXPECT_EQ(it.lines().join(u' '), QString::fromUtf8(t.text));
        for (const QString &line : it.lines())
            for (const QString &w : line.split(u' '))
                EXPECT_TRUE(words.contains(w)) << t.text << ": broken word " << w.toStdString();
        const FontSpec used = doc.fonts[it.font];
        EXPECT_EQ(used.tenthsPt < 100, t.smaller) << t.text;
        for (const QString &line : it.lines())
            EXPECT_LE(measure.width(used, line), it.w) << t.text;
    }
}
