// An amount's figure and its words say the same roubles and kopecks, from ten kopecks to the
// largest amounts whose kopecks a money field tells apart, on the forms as in the routines.
#include "AmountInWords.h"
#include "CheckFaktForm.h"
#include "Dat_mod1.h"
#include "DisplayMask.h"
#include "FormsFixture.h"
#include "Kopecks.h"
#include "NakladForm.h"
#include "OrderForm.h"

#include <charconv>
#include <cmath>
#include <iomanip>
#include <random>
#include <string>
#include <vector>

namespace varnok::testing {
namespace {

// Every kopeck below 2^46 roubles is a double of its own: the largest such amounts, and
// amounts from ten milliard roubles up whose tenth of a kopeck sits next to a half.
const double amounts[] = {0.1,
                          0.995,
                          2.675,
                          10.125,
                          5.999,
                          1234567.885,
                          123456789732.49496,
                          123456789732.495,
                          999999999999.49496,
                          7036874417766.395,
                          70368744177663.99,
                          70368744177663.49,
                          70368744177662.01,
                          std::ldexp(1.0, 45) - 0.01};

struct Expected {
    double amount;
    const char *figure;
    const char *kopecksInWords; // the words' end
};

const Expected spelled[] = {
    {123456789732.49496, "123456789732,49", "рубля сорок девять копеек "},
    {123456789732.495, "123456789732,50", "рубля пятьдесят  копеек "},
    {0.995, "1,00", " один рубль "},
    {10.125, "10,13", "тринадцать копеек "},
    {5.999, "6,00", "шесть рублей "},
    {70368744177663.99, "70368744177663,99", "рубля девяносто девять копеек "},
};

TEST(Amounts, FigureAndWordsShareOneRounding)
{
    for (double a : amounts) {
        const QString figure = report::formatMasked(a, QStringLiteral("0.00"), QStringLiteral(","));
        const Kopecks k = roundToKopecks(a);
        ASSERT_TRUE(k.exact) << figure;
        EXPECT_EQ(figure, k.text(QStringLiteral(","))) << a;
        // The words of the amount are the words of the figure as printed.
        const double printed = QString(figure).replace(u',', u'.').toDouble();
        EXPECT_EQ(AmountInWords(a), AmountInWords(printed)) << figure;
    }
    for (const Expected &e : spelled) {
        EXPECT_EQ(report::formatMasked(e.amount, QStringLiteral("0.00"), QStringLiteral(",")),
                  QString::fromUtf8(e.figure));
        EXPECT_TRUE(AmountInWords(e.amount).endsWith(QString::fromUtf8(e.kopecksInWords)))
            << e.figure << ": " << AmountInWords(e.amount);
    }
    // Outside the range it can round, the routine says so rather than guessing.
    EXPECT_FALSE(roundToKopecks(1e15).exact);
    EXPECT_FALSE(roundToKopecks(std::nan("")).exact);
    EXPECT_EQ(roundToKopecks(-1234.565).total, -123457);
}

// The kopecks of an amount as a person reads them: its shortest decimal, rounded once, half
// away from zero, at the third digit after the point.
qint64 kopecksOfShortestDecimal(double amount)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(amount), std::chars_format::fixed);
    EXPECT_EQ(ec, std::errc());
    const std::string text(buf, end);
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    fraction.resize(std::max<size_t>(fraction.size(), 3), '0');
    qint64 total = std::stoll(whole) * 100 + (fraction[0] - '0') * 10 + (fraction[1] - '0');
    if (fraction[2] >= '5')
        ++total;
    return amount < 0 ? -total : total;
}

// Amounts already in whole kopecks, amounts a price times a quantity makes, and amounts with
// a tenth of a kopeck next to a half, from a kopeck to beyond a milliard roubles: each the
// kopecks its shortest decimal says.
TEST(Amounts, KopecksAreThoseOfTheShortestDecimal)
{
    std::vector<double> cases = {0.0, -0.0, 0.01, -0.01, 0.005, 0.004999, 0.015, 0.035, 1.005, 2.675, 10.125, 0.995,
                                 37.02, 3 * 12.34, 0.1 + 0.2, 1e12 - 0.01, 1e12 + 0.01, 999999999999.995,
                                 4503599627370.49, 123456789732.49496, -1234.565, 1e14 + 0.25};
    for (double a : amounts)
        cases.push_back(a);
    std::mt19937_64 random(20270102);
    std::uniform_int_distribution<qint64> price(1, 99'999'999), quantity(1, 5000);
    std::uniform_int_distribution<int> thousandths(0, 999);
    for (int i = 0; i < 200'000; ++i) {
        const double p = double(price(random)) / 100.0; // a price to the kopeck, up to a million roubles
        const double q = i % 3 == 0 ? double(quantity(random)) : double(quantity(random)) + thousandths(random) / 1000.0;
        cases.push_back(p);
        cases.push_back(-p);
        cases.push_back(p * q);
        cases.push_back(p * q * 1.2); // with VAT
    }
    for (double a : cases) {
        const Kopecks k = roundToKopecks(a);
        ASSERT_TRUE(k.exact) << a;
        ASSERT_EQ(k.total, kopecksOfShortestDecimal(a)) << std::setprecision(17) << a;
    }
}

struct AmountForms : ::testing::Test {
    TempDatabase t;

    report::ReportDocument sale(double total, report::ReportDocument (*pages)(TDataModule2 &))
    {
        t.exec(QStringLiteral("DELETE FROM TOV_SALE"));
        t.exec(QStringLiteral("DELETE FROM DOC_SALE"));
        t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, N_FAKTURA, N_NAKLAD, N_ORDER, CLIENT, ID_CLIENT, "
                              "DOC_SUMMA, DOC_NDS, DOC_ALL_SUMMA, DOC_NALOG, SUMMA_STRING) VALUES (1, '2003-02-18', '1', "
                              "'2', '3', 'ООО «Покупатель»', 1, %1, 0, %1, 0, '%2')")
                   .arg(QString::number(total, 'g', 17), AmountInWords(total)));
        t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, NAME_TOVAR, KOLVO_TOVAR, PRICE, SUMMA, ALL_SUMMA) VALUES "
                              "(1, 'Станок', 1, %1, %1, %1)")
                   .arg(QString::number(total, 'g', 17)));
        TDataModule2 dm(*t.db);
        dm.ReportQry->close();
        dm.ReportQry->setParam(QStringLiteral("ID_SALE"), 1);
        dm.ReportQry->open();
        return pages(dm);
    }
    void SetUp() override
    {
        t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT) VALUES (1, 'ООО «Покупатель»')"));
        t.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, SEL) VALUES ('ЗАО «Продавец»', '+')"));
    }
};

// The printed totals next to the words on the invoice, the waybill and the cash receipt order
// with its receipt, whose roubles and kopecks stand apart.
TEST_F(AmountForms, EveryFormPrintsTheKopeckItsWordsSay)
{
    for (double total : {123456789732.49496, 70368744177663.99, 5.999, 0.995}) {
        const Kopecks k = roundToKopecks(total);
        const QString figure = num(k.text(QStringLiteral(".")).toUtf8().constData());
        const QString words = AmountInWords(total).trimmed();
        for (auto [pages, form] : {std::pair{&checkFaktPages, "invoice"}, std::pair{&nakladPages, "waybill"},
                                   std::pair{&orderPages, "order"}}) {
            const auto doc = sale(total, pages);
            const QStringList texts = flatTexts(doc);
            EXPECT_TRUE(texts.contains(figure)) << form << ": " << figure << " in " << texts;
            EXPECT_TRUE(texts.join(u' ').contains(words)) << form << ": " << words;
            if (QLatin1String(form) != QLatin1String("order"))
                continue;
            // The receipt: whole roubles grouped as its mask says, then two kopeck digits.
            const QString roubles = report::formatMasked(double(k.roubles()), QStringLiteral("# ###"));
            EXPECT_TRUE(texts.contains(roubles.trimmed())) << roubles << " in " << texts;
            EXPECT_TRUE(texts.contains(QString::number(k.kopecks()).rightJustified(2, u'0'))) << texts;
        }
    }
}

} // namespace
} // namespace varnok::testing
