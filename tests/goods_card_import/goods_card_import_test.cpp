/*
 * Drives the goods card's import as a user would, by triggering the form's action against a
 * temporary database and then checking both the dialogs and the TOVAR rows. A test writes a CSV
 * file or a workbook, puts its path in the fixture's file answer, sets the yes or no answer, and
 * triggers. A good file leads to a question and is stored only on yes; bad rows lead to one error
 * and no question. The dialogs keep their questions and errors across triggers, so counts within a
 * test add up.
 */
#include "GridExport.h"
#include "GridSpreadsheet.h"
#include "Modules.h"
#include "TovarForm.h"
#include "WidgetTestSupport.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace varnok;
using namespace varnok::testing;

namespace {

// The goods card's import into the current group, the user's answers put in by the test.
struct GoodsCardImport : ::testing::Test {
    // Declared before the modules built on it, so it is destroyed after them.
    TempDatabase t;
    std::unique_ptr<Modules> m;
    Dialogs dialogs;
    std::unique_ptr<TTovarForm> form;
    // The path handed back as the user's choice, read afresh at each trigger; empty stands for a
    // cancelled dialog.
    QString chosen;

    void SetUp() override
    {
        seedCatalogue(t, {5.0, 7.0});
        // Gives one product the code that goodList carries, so that its row there is an update and
        // not an addition.
        t.exec(QStringLiteral("UPDATE TOVAR SET SHIFR = 'КР-01' WHERE NAME_TOVAR = 'Товар 01'"));
        m = std::make_unique<Modules>(t);
        // The globals only borrow these pointers; m keeps the modules alive.
        DataModule2 = m->dm2.get();
        DataModule1 = m->dm1.get();
        form = std::make_unique<TTovarForm>();
        form->chooseImportFile = [this] { return chosen; };
    }
    void TearDown() override
    {
        // The form goes while the globals still point at live modules. They are then cleared,
        // because m is destroyed with the fixture and would leave them dangling.
        form.reset();
        DataModule2 = nullptr;
        DataModule1 = nullptr;
    }
    QString csv(const char *name, const QByteArray &text)
    {
        const QString path = t.dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes go out unconverted, so the byte order mark and line ends reach the import as
        // the test spelt them. Leaving the function closes the file, which flushes it before the
        // import opens it.
        f.write(text);
        return path;
    }
    qint64 goodsCount() { return t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOVAR")); }
};

// One known code and one new one. The quoted price has a grouping blank and a decimal comma: "1
// 045,20" must be stored as 1045.2.
const QByteArray goodList = "\xEF\xBB\xBF"
                            "Шифр;Наименование товара;Ед. изм.;Цена закупочная;Цена продажная\r\n"
                            "КР-01;Крупа гречневая ядрица, 900 г;уп;\"1 045,20\";1299,00\r\n"
                            "КР-02;Крупа рисовая, 900 г;уп;98,5;120\r\n";

TEST_F(GoodsCardImport, ChecksAsksThenStoresIntoTheCurrentGroup)
{
    EXPECT_EQ(form->DBGrid1->actions(), QList<QAction *>{form->ImportAction});
    EXPECT_EQ(form->ImportAction->text(), QStringLiteral("Загрузить товары из таблицы…"));
    chosen = csv("list.csv", goodList);
    const qint64 before = goodsCount();

    dialogs.answer = false;
    form->ImportAction->trigger();
    ASSERT_EQ(dialogs.questions.size(), 1) << dialogs.errors.join(u'\n').toStdString();
    EXPECT_EQ(dialogs.questions[0],
              QStringLiteral("В группу «Крупы» будет добавлено товаров: 1, обновлено: 1. Загрузить?"));
    EXPECT_EQ(goodsCount(), before) << "refused: nothing stored";

    // The refused run stored nothing, so the same file again adds КР-02 and updates КР-01: one row
    // more, not two.
    dialogs.answer = true;
    form->ImportAction->trigger();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
    EXPECT_EQ(goodsCount(), before + 1);
    EXPECT_EQ(t.value(QStringLiteral("SELECT PRICE_PRIH FROM TOVAR WHERE SHIFR = 'КР-01'")).toDouble(), 1045.2);
    // The file names no group; 1 comes from the card's current group.
    EXPECT_EQ(t.value(QStringLiteral("SELECT ID_KATEG FROM TOVAR WHERE SHIFR = 'КР-02'")).toLongLong(), 1);
    // The card's list shows the new product at once.
    EXPECT_EQ(form->DBGrid1->model()->rowCount(), 3);
}

TEST_F(GoodsCardImport, BadRowsAreListedAndNothingIsAsked)
{
    // Row numbers count the header as 1, so Н-2 is row 3 and Н-3 is row 4. Н-1 is good but must
    // stay out with them.
    chosen = csv("bad.csv", "Шифр;Наименование товара;Ед. изм.;Цена закупочная;Цена продажная\n"
                            "Н-1;Гвозди;кг;10;12\n"
                            "Н-2;;кг;10;12\n"
                            "Н-3;Шурупы;кг;десять;12\n");
    const qint64 before = goodsCount();
    form->ImportAction->trigger();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith(QStringLiteral("Товары не загружены, ничего не сохранено:")));
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("Строка 3: пустое наименование.")));
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("Строка 4: Цена закупочная: «десять» — не число.")));
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(goodsCount(), before);

    // A file that is not there, and a cancelled dialog.
    chosen = t.dir.filePath(QStringLiteral("нет.csv"));
    form->ImportAction->trigger();
    ASSERT_EQ(dialogs.errors.size(), 2);
    EXPECT_TRUE(dialogs.errors[1].contains(QStringLiteral("Не удалось открыть файл")));
    // Cancelling is silent: the error count stays at the two already collected.
    chosen.clear();
    form->ImportAction->trigger();
    EXPECT_EQ(dialogs.errors.size(), 2);
    EXPECT_EQ(goodsCount(), before);
}

// The card's list goes out to a workbook and comes back in: exported with every column the
// import reads, edited as a user would in a spreadsheet (here openpyxl: prices raised, a unit
// mended, a product added), checked, then stored; the goods are what the sheet says.
TEST_F(GoodsCardImport, TheExportedListComesBackInAfterAnEdit)
{
    // Every product needs its own code, since the import matches by code and the map below is
    // keyed by it. Product 2, for one, becomes КР-02.
    t.exec(QStringLiteral("UPDATE TOVAR SET ED_IZM = 'шт', SHIFR = 'КР-0' || ID_TOVAR WHERE SHIFR IS NULL"));
    DataModule2->TovarTable->close(); // the list as the book now has it
    DataModule2->TovarTable->open();
    const QString xlsx = t.dir.filePath(QStringLiteral("goods.xlsx")), edited = t.dir.filePath(QStringLiteral("edited.xlsx"));
    registerGridSpreadsheets();
    QString error;
    ASSERT_TRUE(exportGrid(form->DBGrid1, xlsx, GridFile::Xlsx, &error)) << error.toStdString();
    setGridWriter({});

    QProcess p;
    // Columns are found by title, so their order in the export doesn't matter. After "-c", argv[1]
    // is the exported file and argv[2] the edited copy. The count printed leaves out the header
    // but includes the added product: two exported products give 4 sheet rows and print 3.
    p.start(QStringLiteral(VARNOK_PYTHON3),
            {QStringLiteral("-c"), QStringLiteral(R"(
import openpyxl, sys
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
col = {c.value: c.column for c in ws[1]}
for need in ("Шифр", "Наименование товара", "Ед. изм.", "Цена зак.", "Цена прод."):
    assert need in col, need
for r in range(2, ws.max_row + 1):
    price = ws.cell(r, col["Цена зак."])
    if price.value is not None:
        price.value = round(price.value * 1.1, 2)
    if ws.cell(r, col["Шифр"]).value == "КР-01":
        ws.cell(r, col["Ед. изм."]).value = "кг"
n = ws.max_row + 1
for title, value in (("Шифр", "КР-99"), ("Наименование товара", "Крупа пшённая, 800 г"), ("Ед. изм.", "уп"),
                     ("Цена зак.", 64.3), ("Цена прод.", 79.9)):
    ws.cell(n, col[title]).value = value
wb.save(sys.argv[2])
print(ws.max_row - 1)
)"), xlsx, edited});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const int rows = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
    ASSERT_EQ(rows, int(goodsCount()) + 1) << "every product went out, and one was added";

    std::map<QString, double> before;
    {
        // Prices are taken before the import changes them; the inner block ends the statement
        // before anything is written.
        auto st = t.db->prepare(QStringLiteral("SELECT SHIFR, PRICE_PRIH FROM TOVAR"));
        while (st.step())
            before[st.value(0).toString()] = st.value(1).toDouble();
    }
    chosen = edited;
    dialogs.answer = false; // the check alone
    form->ImportAction->trigger();
    ASSERT_EQ(dialogs.questions.size(), 1) << dialogs.errors.join(u'\n').toStdString();
    EXPECT_EQ(dialogs.questions[0], QStringLiteral("В группу «Крупы» будет добавлено товаров: 1, обновлено: %1. Загрузить?")
                                        .arg(before.size()));
    // Also shows that no two products shared a code, as the map would then be smaller than the
    // table.
    EXPECT_EQ(goodsCount(), qint64(before.size()));
    dialogs.answer = true;
    form->ImportAction->trigger();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
    ASSERT_EQ(goodsCount(), qint64(before.size()) + 1);
    for (const auto &[code, price] : before) {
        SCOPED_TRACE(code.toStdString());
        auto st = t.db->prepare(QStringLiteral("SELECT PRICE_PRIH, ED_IZM, ID_KATEG FROM TOVAR WHERE SHIFR = :C"));
        st.bind(QStringLiteral("C"), code);
        ASSERT_TRUE(st.step());
        // Repeats the script's rounding to two places: 12.34 becomes 13.574, then 13.57. An empty
        // price, which the script skips, reads as 0 on both sides.
        EXPECT_DOUBLE_EQ(st.value(0).toDouble(), std::round(price * 1.1 * 100) / 100);
        EXPECT_EQ(st.value(1).toString(), code == u"КР-01" ? QStringLiteral("кг") : QStringLiteral("шт"));
        EXPECT_EQ(st.value(2).toLongLong(), 1);
    }
    // Joining with || turns NULL if any part is NULL, so a missing unit or price would fail the
    // comparison too.
    EXPECT_EQ(t.value(QStringLiteral("SELECT NAME_TOVAR || '|' || ED_IZM || '|' || PRICE_RASH FROM TOVAR WHERE SHIFR = 'КР-99'")).toString(),
              QStringLiteral("Крупа пшённая, 800 г|уп|79.9"));
}

} // namespace
