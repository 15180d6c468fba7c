#include "KartRepForm.h"
#include "Pages.h"

namespace varnok::testing {
namespace {

struct Card : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<TDataModule4> dm;
    void SetUp() override
    {
        seedMovements(t);
        dm = std::make_unique<TDataModule4>(*t.db);
    }
};

const QStringList sides = L({"Дата", "Приход", "Расход"});
const QStringList columnsRow =
    L({"Кол-во", "Цена", "Сумма", "№ накл.", "Поставщик", "Кол-во", "Цена", "Сумма", "№ накл.", "Клиент"});

QString d(int day) { return shortDate(QDate(2024, 3, day)); }

TEST_F(Card, EveryLineOfEachProductThenItsStock)
{
    rebuildSvod(*dm, march1, march10);
    const auto doc = kartRepPages(*dm, periodText(march1, march10));
    renderForLooking(doc, "card");
    ASSERT_GE(doc.pageCount(), 1);
    EXPECT_GT(doc.pages[0].width, doc.pages[0].height) << "landscape";
    const auto got = lines(doc);
    // Blank cells (the other side's number and partner) print nothing; its figures print 0.00.
    const std::vector<QStringList> grechka = {
        L({"Наименование:", "Гречка", "Шифр:", "G-1", "Ед. измерения", "кг"}),
        sides,
        columnsRow,
        QStringList{d(1)} + L({"10.00", "5.00", "50.00", "П-1", "Агроторг", "0.00", "0.00", "0.00"}),
        QStringList{d(5)} + L({"1.00", "7.00", "7.00", "П-4", "Агроторг", "0.00", "0.00", "0.00"}),
        QStringList{d(5)} + L({"0.00", "0.00", "0.00", "3.00", "8.00", "24.00", "Р-1", "Ромашка"}),
        QStringList{d(7)} + L({"0.00", "0.00", "0.00", "2.00", "9.00", "18.00", "Р-2", "Ромашка"}),
        QStringList{d(10)} + L({"2.00", "6.00", "12.00", "П-2", "Агроторг", "0.00", "0.00", "0.00"}),
        L({"Остаток:", "40.00"}),
    };
    const std::vector<QStringList> head = {L({"Движение товаров за период"}), {periodText(march1, march10)},
                                           L({"Склад:", "Центральный"}), L({"Группа товаров:", "Крупы"})};
    ASSERT_GE(got.size(), head.size() + grechka.size()) << show(got);
    EXPECT_EQ(std::vector<QStringList>(got.begin(), got.begin() + 4), head) << show(got);
    // One product's rows come in the order of their document dates, receipts first on a day.
    EXPECT_EQ(std::vector<QStringList>(got.begin() + 4, got.begin() + 4 + long(grechka.size())), grechka) << show(got);
    // The next product follows without a new warehouse or group heading; then the others.
    EXPECT_EQ(got[4 + grechka.size()], L({"Наименование:", "Рис", "Шифр:", "R-2", "Ед. измерения", "кг"}));
    const std::vector<QStringList> tail = {
        L({"Группа товаров:", "Сладости"}),
        L({"Наименование:", "Сахар", "Шифр:", "S-3", "Ед. измерения", "кг"}), sides, columnsRow,
        QStringList{d(1)} + L({"3.00", "20.00", "60.00", "П-1", "Агроторг", "0.00", "0.00", "0.00"}),
        QStringList{d(5)} + L({"0.00", "0.00", "0.00", "1.00", "25.00", "25.00", "Р-1", "Ромашка"}),
        L({"Остаток:", "7.50"}),
        L({"Склад:", "Южный"}), L({"Группа товаров:", "Напитки"}),
        L({"Наименование:", "Сок", "Шифр:", "J-4", "Ед. измерения", "л"}), sides, columnsRow,
        QStringList{d(1)} + L({"6.00", "2.00", "12.00", "П-1", "Агроторг", "0.00", "0.00", "0.00"}),
        QStringList{d(5)} + L({"0.00", "0.00", "0.00", "5.00", "3.00", "15.00", "Р-1", "Ромашка"}),
        L({"Остаток:", "12.00"}),
    };
    ASSERT_GE(got.size(), tail.size());
    EXPECT_EQ(std::vector<QStringList>(got.end() - long(tail.size()), got.end()), tail) << show(got);
    // No sums or totals anywhere.
    EXPECT_FALSE(flatTexts(doc).join(u' ').contains(QStringLiteral("Итого")));
}

TEST_F(Card, AnEmptyPeriodPrintsTheTitleAndOneBlankRow)
{
    const QDate from(2024, 4, 1), to(2024, 4, 30);
    rebuildSvod(*dm, from, to);
    const auto doc = kartRepPages(*dm, periodText(from, to));
    renderForLooking(doc, "card_empty");
    EXPECT_EQ(lines(doc), (std::vector<QStringList>{L({"Движение товаров за период"}), {periodText(from, to)},
                                                    L({"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"})}))
        << show(lines(doc));
}

TEST_F(Card, RerunningReplacesTheRowsAndTheWindowPrintsTheOpenQuery)
{
    rebuildSvod(*dm, march1, march10);
    rebuildSvod(*dm, QDate(2024, 3, 11), QDate(2024, 3, 11));
    TKartRepForm window;
    window.setPeriodText(periodText(QDate(2024, 3, 11), QDate(2024, 3, 11)));
    DataModule4 = dm.get();
    const auto doc = layoutJob(window.job());
    DataModule4 = nullptr;
    const auto got = lines(doc);
    ASSERT_EQ(got.size(), 9u) << show(got);
    EXPECT_EQ(got[1], QStringList{periodText(QDate(2024, 3, 11), QDate(2024, 3, 11))});
    EXPECT_EQ(got[7], QStringList{d(11)} + L({"100.00", "1.00", "100.00", "П-3", "Агроторг", "0.00", "0.00", "0.00"}));
    EXPECT_EQ(got[8], L({"Остаток:", "40.00"}));
}

} // namespace
} // namespace varnok::testing
