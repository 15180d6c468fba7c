/*
 * Drives the goods card's import action from file choice to stored rows, with the file dialog and
 * the yes/no question answered by the test. Triggering the action reads the chosen file, checks
 * its rows, and then either reports errors or asks before storing. The form works with the global
 * data modules, so these are set before it is built and cleared after it is destroyed.
 */
#include "Modules.h"
#include "TovarForm.h"
#include "WidgetTestSupport.h"

#include <QAction>
#include <QFile>
#include <gtest/gtest.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

// The goods card's import into the current group, the user's answers put in by the test.
struct GoodsCardImport : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<Modules> m;
    Dialogs dialogs;
    std::unique_ptr<TTovarForm> form;
    QString chosen;

    void SetUp() override
    {
        seedCatalogue(t, {5.0, 7.0});
        // Gives one seeded product a code that the good list also contains, so that importing it
        // means one update and one addition.
        t.exec(QStringLiteral("UPDATE TOVAR SET SHIFR = 'КР-01' WHERE NAME_TOVAR = 'Товар 01'"));
        m = std::make_unique<Modules>(t);
        DataModule2 = m->dm2.get();
        DataModule1 = m->dm1.get();
        form = std::make_unique<TTovarForm>();
        // Stands in for the file dialog. It reads the member when called, so a test can change the
        // choice between two triggers.
        form->chooseImportFile = [this] { return chosen; };
    }
    void TearDown() override
    {
        // The form goes first, while the modules behind the global pointers are still alive.
        form.reset();
        DataModule2 = nullptr;
        DataModule1 = nullptr;
    }
    QString csv(const char *name, const QByteArray &text)
    {
        const QString path = t.dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    qint64 goodsCount() { return t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOVAR")); }
};

// Starts with a UTF-8 byte order mark. The quoted price has a grouping blank and a decimal comma
// and must be stored as 1045.2.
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

    // The counts in the question come from checking the file, so they must be right even when the
    // answer is no.
    dialogs.answer = false;
    form->ImportAction->trigger();
    ASSERT_EQ(dialogs.questions.size(), 1) << dialogs.errors.join(u'\n').toStdString();
    EXPECT_EQ(dialogs.questions[0],
              QStringLiteral("В группу «Крупы» будет добавлено товаров: 1, обновлено: 1. Загрузить?"));
    EXPECT_EQ(goodsCount(), before) << "refused: nothing stored";

    dialogs.answer = true;
    form->ImportAction->trigger();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
    EXPECT_EQ(goodsCount(), before + 1);
    EXPECT_EQ(t.value(QStringLiteral("SELECT PRICE_PRIH FROM TOVAR WHERE SHIFR = 'КР-01'")).toDouble(), 1045.2);
    EXPECT_EQ(t.value(QStringLiteral("SELECT ID_KATEG FROM TOVAR WHERE SHIFR = 'КР-02'")).toLongLong(), 1);
    // The card's list shows the new product at once.
    EXPECT_EQ(form->DBGrid1->model()->rowCount(), 3);
}

TEST_F(GoodsCardImport, BadRowsAreListedAndNothingIsAsked)
{
    chosen = csv("bad.csv", "Шифр;Наименование товара;Ед. изм.;Цена закупочная;Цена продажная\n"
                            "Н-1;Гвозди;кг;10;12\n"
                            "Н-2;;кг;10;12\n"
                            "Н-3;Шурупы;кг;десять;12\n");
    const qint64 before = goodsCount();
    form->ImportAction->trigger();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith(QStringLiteral("Товары не загружены, ничего не сохранено:")));
    // The header is row 1, so the second product is row 3. Both bad rows appear in one message,
    // and the good row is not stored either.
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("Строка 3: пустое наименование.")));
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("Строка 4: Цена закупочная: «десять» — не число.")));
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(goodsCount(), before);

    // A file that is not there, and a cancelled dialog.
    chosen = t.dir.filePath(QStringLiteral("нет.csv"));
    form->ImportAction->trigger();
    ASSERT_EQ(dialogs.errors.size(), 2);
    EXPECT_TRUE(dialogs.errors[1].contains(QStringLiteral("Не удалось открыть файл")));
    // An empty path means the user cancelled, which adds no error to the two already shown.
    chosen.clear();
    form->ImportAction->trigger();
    EXPECT_EQ(dialogs.errors.size(), 2);
    EXPECT_EQ(goodsCount(), before);
}

} // namespace
