/*
 * Builds the finance report from a temporary database and compares its printed text, row by row,
 * with literal Russian lines. A test first inserts warehouses and movements, then calls run to
 * refill the report's data for a period, and after that reads the pages, which are laid out from
 * the data module's open queries. The last test also goes through the report window, which has to
 * give the same text as the direct page builder.
 */
#include "MoneyRepForm.h"
#include "Pages.h"
#include "Res_mod.h"

namespace varnok::testing {
namespace {

// The database is declared before the data module, so it is destroyed after it and the module's
// statements do not outlive their connection.
struct Finance : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<TDataModule1> dm;

    void SetUp() override { dm = std::make_unique<TDataModule1>(*t.db); }

    // The finance dialog's print, up to the preview: refill FINANCE, reopen the three queries.
    void run(const QDate &from, const QDate &to)
    {
        // Closed before the refill, so that no cursor stays open on rows about to be cleared. The
        // clearing in turn comes before the inserts, or rows of an earlier run would be counted
        // again.
        dm->FinanceQry->close();
        dm->ClrFinQry->exec();
        for (Statement *st : {dm->InsPrihMoney, dm->InsRashMoney, dm->InsPrihSumDay, dm->InsRashSumDay,
                              dm->InsSumPrihPeriod, dm->InsSumRashPeriod})
            execWithPeriod(st, from, to);
        dm->UpFinance->setParam(QStringLiteral("END_PERIOD"), to);
        dm->UpFinance->exec();
        // The two sum queries may still be open from an earlier run, so closing comes before
        // opening and the figures are read anew from the refilled data.
        for (Query *q : {dm->SumRashQry, dm->SumPrihQry, dm->FinanceQry}) {
            q->close();
            q->open();
        }
    }
    // A receipt for warehouse 1 at the fixed rate 28.5. QString::arg writes a double with six
    // significant digits, so an amount that needs more would reach the SQL rounded.
    void prih(const char *date, double rub, double usd)
    {
        t.exec(QStringLiteral("INSERT INTO PRIH_MON (ID_SKLAD, DATA_MONEY_PRIH, PRIH_MONEY_RUB, PRIH_MONEY_USD, "
                              "PRIH_KURS, ZA_CHTO_MONEY_PRIH, COMMENT_MONEY_PRIH) VALUES (1, '%1', %2, %3, 28.5, "
                              "'за товар', 'прим.')")
                   .arg(QLatin1String(date)).arg(rub).arg(usd));
    }
    // Dollars are fixed at 0, not NULL, so one payment is enough to make the dollar total print as
    // 0 and not as an empty text. The rate of 29 tells payments from receipts in the printed rows.
    void rash(const char *date, double rub)
    {
        t.exec(QStringLiteral("INSERT INTO RASH_MON (ID_SKLAD, DATA_RASH_MONEY, RASH_MONEY_RUB, RASH_MONEY_USD, "
                              "RASH_KURS, ZA_CHTO_MONEY_RASH, COMMENT_MONEY_RASH) VALUES (1, '%1', %2, 0, 29, "
                              "'аренда', 'март')")
                   .arg(QLatin1String(date)).arg(rub));
    }
};

// Total rows are printed under these same five headings, though they fill just the first three
// columns.
const QStringList headings = L({"Рубли", "Доллары", "Курс", "За что", "Примечания"});

TEST_F(Finance, WarehouseDateAndKindHeadingsOverMovementsAndTotals)
{
    // SELECT is a keyword in SQL, so the column of that name has to be quoted.
    t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD, \"SELECT\") VALUES (1, 'Центр', 'Y'), "
                          "(2, 'Юг', 'N')"));
    prih("2024-03-03", 100, 1);
    prih("2024-03-03", 50, 2);
    prih("2024-03-05", 20, 0);
    prih("2024-02-20", 1000, 0.5); // outside the period: in the grand total only
    rash("2024-03-05", 30);
    run(march1, march10);
    const auto doc = moneyRepPages(*dm, periodText(march1, march10));
    renderForLooking(doc, "finance");
    // The period total 170.00 is 100 + 50 + 20 and stands under 10 March, the end of the period,
    // although nothing moved that day. The February receipt enters the grand totals alone: 170 +
    // 1000 = 1170 roubles and 3 + 0.5 = 3.5 dollars.
    const std::vector<QStringList> expected = {
        L({"Финасовый отчет за период"}),
        {periodText(march1, march10)},
        L({"Склад", "Центр"}),
        {QStringLiteral("Дата"), shortDate(QDate(2024, 3, 3))},
        L({"ПРИХОД"}), headings,
        L({"100.00", "1.00", "28.50", "за товар", "прим."}),
        L({"50.00", "2.00", "28.50", "за товар", "прим."}),
        // Total rows have no rate: the masked empty number prints as zero.
        L({"ИТОГО ПРИХОД ЗА ДЕНЬ"}), headings, L({"150.00", "3.00", "0.00"}),
        {QStringLiteral("Дата"), shortDate(QDate(2024, 3, 5))},
        L({"ПРИХОД"}), headings, L({"20.00", "0.00", "28.50", "за товар", "прим."}),
        L({"РАСХОД"}), headings, L({"30.00", "0.00", "29.00", "аренда", "март"}),
        L({"ИТОГО ПРИХОД ЗА ДЕНЬ"}), headings, L({"20.00", "0.00", "0.00"}),
        L({"ИТОГО РАСХОД ЗА ДЕНЬ"}), headings, L({"30.00", "0.00", "0.00"}),
        {QStringLiteral("Дата"), shortDate(march10)},
        L({"ПРИХОД ЗА ПЕРИОД"}), headings, L({"170.00", "3.00", "0.00"}),
        L({"РАСХОД ЗА ПЕРИОД"}), headings, L({"30.00", "0.00", "0.00"}),
        // Grand totals over every date, in their plain form.
        {QStringLiteral("ИТОГО ПРИХОД"), QStringLiteral("1170"), QStringLiteral("руб.")},
        {num("3.5"), QStringLiteral("доллары")},
        L({"ИТОГО РАСХОД", "30", "руб."}),
        L({"0", "доллары"}),
    };
    EXPECT_EQ(lines(doc), expected) << show(lines(doc));
}

TEST_F(Finance, NothingTickedPrintsTheEmptyReportWithEmptyGrandTotals)
{
    // A NULL mark counts as not ticked, so the receipt of 100 below must show up neither in the
    // rows nor in the grand totals.
    t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD, \"SELECT\") VALUES (1, 'Центр', NULL)"));
    prih("2024-03-03", 100, 1);
    run(march1, march10);
    const auto doc = moneyRepPages(*dm, periodText(march1, march10));
    renderForLooking(doc, "finance_empty");
    // With no rows the masked cells still print as 0.00, while the grand totals, having no mask,
    // keep their labels and lose the figure.
    EXPECT_EQ(lines(doc), (std::vector<QStringList>{L({"Финасовый отчет за период"}), {periodText(march1, march10)},
                                                    L({"0.00", "0.00", "0.00"}), L({"ИТОГО ПРИХОД", "руб."}),
                                                    L({"доллары"}), L({"ИТОГО РАСХОД", "руб."}), L({"доллары"})}))
        << show(lines(doc));
}

TEST_F(Finance, GrandTotalsInTheirShortestFormAndTheWindowsCaptions)
{
    EXPECT_EQ(plainAmountText(1500.0), QStringLiteral("1500"));
    EXPECT_EQ(plainAmountText(1234.5), num("1234.5"));
    EXPECT_EQ(plainAmountText(1234567.25), num("1234567.25")) << "no grouping";
    EXPECT_EQ(plainAmountText(QVariant()), QString());

    t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD, \"SELECT\") VALUES (1, 'Центр', 'Y')"));
    // As doubles, 0.1 + 0.2 gives 0.30000000000000004. The caption must show that whole number,
    // because the plain form drops no digits that are needed to read the same value back.
    prih("2024-03-03", 0.1, 0);
    prih("2024-03-04", 0.2, 0);
    run(march1, march10);
    TMoneyRepForm window;
    window.setPeriodText(periodText(march1, march10));
    window.setGrandTotalsFrom(*dm);
    EXPECT_EQ(window.caption(QStringLiteral("PrihRubLbl")), num("0.30000000000000004"));
    EXPECT_EQ(window.caption(QStringLiteral("RashRubLbl")), QString()) << "no money paid: an empty sum";
    // The window's job gets its data through this global. It does not own the module, so it is
    // cleared again before the fixture destroys the module.
    DataModule1 = dm.get();
    const auto doc = layoutJob(window.job());
    DataModule1 = nullptr;
    EXPECT_EQ(flatTexts(doc), flatTexts(moneyRepPages(*dm, periodText(march1, march10))));
    // Captions set by hand replace the ones taken from the data module; the fourth argument is the
    // dollar total of payments.
    window.setGrandTotals(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"));
    EXPECT_EQ(window.caption(QStringLiteral("RashUsdLbl")), QStringLiteral("4"));
}

} // namespace
} // namespace varnok::testing
