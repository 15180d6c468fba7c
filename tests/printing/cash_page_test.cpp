#include "FormsFixture.h"
#include "Forms.h"
#include "KassaRepForm.h"
#include "PrihodKassaForm.h"
#include "PrintMod.h"
#include "RashodKassaForm.h"

namespace varnok::testing {
namespace {

// Cash days: two on 03.02.2003 (entries in both), one on 10.02.2003 with money out only,
// one on 11.02.2003 with money in only.
struct CashPage : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<TDataModule3> dm;

    void SetUp() override
    {
        t.exec(QStringLiteral(
            "INSERT INTO KASSA (ID_KASSA, DATE_KASSA, VHOD_OSTATOK, ISHOD_OSTATOK, PRIHOD_OBOROT, RASHOD_OBOROT) VALUES "
            "(1, '2003-02-03', 1000, 1300, 500, 200), (2, '2003-02-03', 7, 8, 70, NULL), "
            "(3, '2003-02-10', 1300, 1250, 0, 50), (4, '2003-02-11', 1250, 1260, 10, 0)"));
        t.exec(QStringLiteral("INSERT INTO VH_KASSA (ID_KASSA, OT_KOGO, VHOD_ZA_CHTO, VHOD_SUMMA) VALUES "
                              "(1, 'ООО «Покупатель»', 'Оплата по счёту № 17', 450), (1, 'Розница', 'Продажа', 50), "
                              "(2, 'Иванов', 'Возврат подотчёта', NULL), (4, 'Петров', 'Взнос', 10)"));
        t.exec(QStringLiteral("INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) VALUES "
                              "(1, 'Почта', 'Марки', 200), (2, 'Банк', 'Комиссия', 3), (3, 'Сидоров', 'Командировка', 50)"));
        dm = std::make_unique<TDataModule3>(*t.db);
    }

    // The cash tab's print: close both queries, then open both on the day.
    report::ReportDocument pageOf(const QDate &day)
    {
        dm->RepPrihQry->close();
        dm->RepRashQry->close();
        dm->RepPrihQry->setParam(QStringLiteral("DATE_KASSA"), day);
        dm->RepRashQry->setParam(QStringLiteral("DATE_KASSA"), day);
        dm->RepPrihQry->open();
        dm->RepRashQry->open();
        return kassaPages(*dm);
    }
};

TEST_F(CashPage, MoneyInThenMoneyOutOnOnePage)
{
    const auto doc = pageOf(QDate(2003, 2, 3));
    ASSERT_EQ(doc.pageCount(), 1);
    const QStringList texts = flatTexts(doc);
    const QStringList inOrder = {QStringLiteral("Кассовая книга"), QStringLiteral("Дата"), shortDate(2003, 2, 3),
                                 QStringLiteral("Входящий остаток"), num("1000.00"), QStringLiteral("Исходящий остаток"),
                                 num("1300.00"), QStringLiteral("Приход по кассе"), QStringLiteral("От кого"),
                                 QStringLiteral("ООО «Покупатель»"), QStringLiteral("Оплата по счёту № 17"),
                                 num("450.00"), QStringLiteral("Оборот по приходу"), QStringLiteral("Расход по кассе"),
                                 QStringLiteral("Кому"), QStringLiteral("Почта"), num("200.00"),
                                 QStringLiteral("Оборот по расходу")};
    qsizetype at = -1;
    for (const QString &s : inOrder) {
        const qsizetype i = texts.indexOf(s, at + 1);
        EXPECT_GT(i, at) << s << " in " << texts;
        if (i > at)
            at = i;
    }
    // The two days of one date make one group: one heading, one turnover, every entry.
    EXPECT_EQ(texts.count(QStringLiteral("Дата")), 1);
    EXPECT_EQ(texts.count(QStringLiteral("Оборот по приходу")), 1);
    EXPECT_TRUE(texts.contains(QStringLiteral("Иванов")));
    // Balances from the first row printed, the turnover from the last (the second day's 70).
    const auto turnover = find(doc, QStringLiteral("Оборот по приходу"));
    EXPECT_EQ(flat(*cellAt(doc, turnover->y, turnover->x + turnover->w, mm(200))), num("70.00"));
    // The money-out turnover of the second day is empty: a masked empty amount prints 0.00.
    const auto out = find(doc, QStringLiteral("Оборот по расходу"));
    EXPECT_EQ(flat(*cellAt(doc, out->y, out->x + out->w, mm(200))), num("0.00"));
    // An empty entry amount prints as 0.00 with its mask's blanks, right-aligned.
    const auto ivanov = find(doc, QStringLiteral("Иванов"));
    const auto amount = cellAt(doc, ivanov->y, mm(10 + 152), mm(10 + 181));
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->text, num("0.00") + QStringLiteral("  "));
    EXPECT_EQ(amount->align, report::HAlign::Right);
    // The money-out report prints neither the date nor the balances.
    EXPECT_EQ(texts.count(shortDate(2003, 2, 3)), 1);
    EXPECT_EQ(texts.count(QStringLiteral("Входящий остаток")), 1);
}

TEST_F(CashPage, ADayWithoutMoneyInPrintsItsEmptyReport)
{
    const auto doc = pageOf(QDate(2003, 2, 10));
    const QStringList texts = flatTexts(doc);
    EXPECT_TRUE(texts.contains(QStringLiteral("Кассовая книга")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Дата")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Оборот по приходу")));
    // An empty report prints one detail band with empty values: its masked amount as 0.00.
    EXPECT_EQ(texts.indexOf(num("0.00")), texts.indexOf(QStringLiteral("Кассовая книга")) + 1) << texts;
    EXPECT_TRUE(texts.contains(QStringLiteral("Расход по кассе")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Сидоров")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Оборот по расходу")));
}

TEST_F(CashPage, ADayWithoutMoneyOutAndAnUnknownDate)
{
    QStringList texts = flatTexts(pageOf(QDate(2003, 2, 11)));
    EXPECT_TRUE(texts.contains(QStringLiteral("Петров")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Расход по кассе")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Оборот по расходу")));
    EXPECT_EQ(texts.last(), num("0.00")) << "the money-out report's empty detail band";

    texts = flatTexts(pageOf(QDate(1999, 1, 1)));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Кассовая книга"), num("0.00"), num("0.00")}));
}

TEST_F(CashPage, TheCompositeAddsMoneyInThenMoneyOut)
{
    TPrihodKassaForm prihod;
    TRashodKassaForm rashod;
    TKassaRepForm kassa;
    PrihodKassaForm = &prihod;
    RashodKassaForm = &rashod;
    DataModule3 = dm.get();
    pageOf(QDate(2003, 2, 3));

    const report::ReportJob job = kassa.job();
    ASSERT_EQ(job.members.size(), 2u);
    EXPECT_EQ(job.members[0].report, &prihod.QuickRep1.get());
    EXPECT_EQ(job.members[1].report, &rashod.QuickRep1.get());
    EXPECT_EQ(job.printerPaper, QPageSize::Letter);
    // The window's job prints what the windowless page prints.
    EXPECT_EQ(flatTexts(layoutJob(job)), flatTexts(kassaPages(*dm)));
    // The event runs afresh for every job: a second preview lists the two again, not four.
    EXPECT_EQ(kassa.job().members.size(), 2u);

    PrihodKassaForm = nullptr;
    RashodKassaForm = nullptr;
    DataModule3 = nullptr;
}

} // namespace
} // namespace varnok::testing
