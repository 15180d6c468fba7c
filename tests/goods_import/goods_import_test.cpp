#include "CliRun.h"
#include "GoodsImport.h"
#include "SheetReader.h"
#include "TempDatabase.h"

#include <QBuffer>
#include <QLocale>
#include <QTemporaryDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace varnok::testing {
namespace {

// The workbooks of make_sheets.py, written once for all tests.
const QTemporaryDir &sheets()
{
    // Both statics are initialised on the first call only, and the directory comes first because
    // the script writes into it. A failed script is remembered in the flag, so later callers
    // report it too.
    static QTemporaryDir dir;
    static const bool made = [] {
        QProcess p;
        p.start(QStringLiteral(VARNOK_PYTHON3), {QStringLiteral(VARNOK_MAKE_SHEETS), dir.path()});
        p.waitForFinished(-1);
        return p.exitCode() == 0;
    }();
    EXPECT_TRUE(made) << "make_sheets.py failed";
    return dir;
}
QString sheetFile(const char *name) { return sheets().filePath(QString::fromLatin1(name)); }

// A file that cannot be read fails the test through EXPECT but still returns, so callers assert
// the number of rows before they index them where that matters.
std::vector<sheet::Row> read(const char *name, const sheet::Limits &limits = {})
{
    std::vector<sheet::Row> rows;
    QString error;
    EXPECT_TRUE(sheet::readSheetFile(sheetFile(name), &rows, &error, limits)) << error.toStdString();
    return rows;
}

struct GoodsImport : ::testing::Test {
    TempDatabase t;
    QString out, err;

    void SetUp() override
    {
        // The command line finds its database through this variable, so it has to be set before
        // run() and removed in TearDown, or it would leak into later tests.
        qputenv("VARNOK_DB", t.alias().toUtf8());
        t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Центральный'), (2, 'Северный')"));
        // Groups 1 and 2 belong to warehouse 1 and group 3 to warehouse 2, which gives the group
        // check a mismatch to find.
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES (1, 'Стройматериалы', 1), "
                              "(2, 'Бытовая химия', 1), (3, 'Продукты', 2)"));
        // The last two products share the code ДВ-1, so a row with that code has no single product
        // to update.
        t.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, ID_KATEG, SHIFR, ED_IZM, PRICE_PRIH, PRICE_RASH, "
                              "OSTATOK) VALUES (1, 'Порошок «Лотос»', 2, 'БХ-0101', 'шт', 18.4, 23.5, 60), "
                              "(2, 'Дверь', 1, 'ДВ-1', 'шт', 1000, 1500, 1), (3, 'Дверь входная', 1, 'ДВ-1', 'шт', 2000, 2500, 2)"));
        // Six hundred more products, so a code is looked for among many.
        t.exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < 600; ++i)
            t.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, PRICE_PRIH, PRICE_RASH, OSTATOK) "
                                  "VALUES ('Товар %1', 2, 'Т-%1', %2, %3, 0)")
                       .arg(i).arg(100000.0 + i).arg(120000.0 + i));
        t.exec(QStringLiteral("COMMIT"));
    }
    void TearDown() override { qunsetenv("VARNOK_DB"); }

    // Returns the exit code; what the command printed lands in the two members and replaces the
    // output of the run before.
    int run(const QStringList &args) { return varnok::testing::runCli(args, out, err); }
    int import(const char *name, QStringList more = {})
    {
        return run(QStringList{QStringLiteral("import"), QStringLiteral("goods"), sheetFile(name),
                               QStringLiteral("--warehouse"), QStringLiteral("1"), QStringLiteral("--group"),
                               QStringLiteral("1")} +
                   more);
    }
    // Everything the goods book holds, to see that a refused import changed nothing.
    QString goods()
    {
        QString s;
        auto st = t.db->prepare(QStringLiteral("SELECT ID_TOVAR, NAME_TOVAR, ID_KATEG, SHIFR, ED_IZM, PRICE_PRIH, "
                                               "PRICE_RASH, OSTATOK FROM TOVAR ORDER BY ID_TOVAR"));
        while (st.step())
            for (int c = 0; c < 8; ++c)
                s += st.value(c).toString() + u'|';
        return s;
    }
    // Returns the seven selected columns for a code, or an empty list if no product has it. The
    // check after the read fails the test when a second product carries the same code, which is
    // how a duplicate made by an import would show.
    QVariantList product(const QString &code)
    {
        auto st = t.db->prepare(QStringLiteral("SELECT NAME_TOVAR, ID_KATEG, ED_IZM, PRICE_PRIH, PRICE_RASH, OSTATOK, "
                                               "ID_TOVAR FROM TOVAR WHERE SHIFR = :C"));
        st.bind(QStringLiteral("C"), code);
        QVariantList v;
        if (st.step())
            for (int c = 0; c < 7; ++c)
                v << st.value(c);
        EXPECT_FALSE(st.step()) << code.toStdString();
        return v;
    }
};

// A supplier's price list written by openpyxl: a title above the header, titles in other
// case and spacing, figures as numbers and as text with a decimal comma and grouping blanks.
TEST_F(GoodsImport, PriceListAddsNewGoodsAndUpdatesKnownCodes)
{
    const qint64 before = t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOVAR"));
    QString otherGroup;
    {
        auto st = t.db->prepare(QStringLiteral("SELECT NAME_KATEG FROM \"GROUP\" g JOIN TOVAR t ON t.ID_KATEG = g.ID_KATEG "
                                               "WHERE t.SHIFR = 'БХ-0101'"));
        ASSERT_TRUE(st.step());
        otherGroup = st.value(0).toString();
    }
    ASSERT_EQ(import("price.xlsx"), 0) << err.toStdString();
    // The known code is in another group: the message says that it stays there.
    const QString staysThere = QStringLiteral(" Из них в других группах: 1 — шифр БХ-0101 (группа «%1»); они остались в своих "
                                              "группах, в эту не переносятся.")
                                   .arg(otherGroup);
    EXPECT_EQ(out.trimmed(), QStringLiteral("Добавлено товаров: 3, обновлено: 1.") + staysThere);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOVAR")), before + 3);

    const QVariantList cement = product(QStringLiteral("СТ-001"));
    ASSERT_EQ(cement.size(), 7);
    EXPECT_EQ(cement[0].toString(), QStringLiteral("Цемент М500, мешок 50 кг"));
    EXPECT_EQ(cement[1].toLongLong(), 1) << "into the group given";
    EXPECT_EQ(cement[2].toString(), QStringLiteral("меш"));
    EXPECT_DOUBLE_EQ(cement[3].toDouble(), 412.5);
    EXPECT_DOUBLE_EQ(cement[4].toDouble(), 489.9);
    EXPECT_DOUBLE_EQ(cement[5].toDouble(), 0.0);

    // A known code updates its product where it stands: group, stock and id stay.
    const QVariantList lotos = product(QStringLiteral("БХ-0101"));
    ASSERT_EQ(lotos.size(), 7);
    EXPECT_EQ(lotos[0].toString(), QStringLiteral("Порошок стиральный «Лотос», 450 г"));
    EXPECT_EQ(lotos[1].toLongLong(), 2);
    EXPECT_DOUBLE_EQ(lotos[3].toDouble(), 19.1);
    EXPECT_DOUBLE_EQ(lotos[4].toDouble(), 24.5);
    EXPECT_DOUBLE_EQ(lotos[5].toDouble(), 60.0);
    EXPECT_EQ(lotos[6].toLongLong(), 1);

    // A code stored as a number is the same code as text; an empty price stays empty.
    const QVariantList nails = product(QStringLiteral("1002003"));
    ASSERT_EQ(nails.size(), 7);
    EXPECT_DOUBLE_EQ(nails[3].toDouble(), 1234567.8);
    EXPECT_TRUE(nails[4].isNull());
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOVAR WHERE NAME_TOVAR = 'Без шифра' AND SHIFR IS NULL")), 1);

    // Read again, the same list only updates: the codes are there now.
    ASSERT_EQ(import("price.xlsx"), 0) << err.toStdString();
    EXPECT_EQ(out.trimmed(), QStringLiteral("Добавлено товаров: 1, обновлено: 3.") + staysThere);
}

// The same price list as many zip writers pack it: extra fields in every local header that the
// directory does not repeat, sizes and checksums after the data. It reads cell for cell as the
// plain one, and imports as it does.
TEST_F(GoodsImport, AWorkbookWhoseLocalHeadersCarryExtraFieldsReadsTheSame)
{
    const std::vector<sheet::Row> plain = read("price.xlsx"), packed = read("extra_fields.xlsx");
    ASSERT_GT(plain.size(), 4u);
    ASSERT_EQ(packed.size(), plain.size());
    for (size_t r = 0; r < plain.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(packed[r].number, plain[r].number);
        ASSERT_EQ(packed[r].cells.size(), plain[r].cells.size());
        for (size_t c = 0; c < plain[r].cells.size(); ++c) {
            EXPECT_EQ(packed[r].cells[c].kind, plain[r].cells[c].kind) << c;
            EXPECT_EQ(packed[r].cells[c].text, plain[r].cells[c].text) << c;
            EXPECT_EQ(packed[r].cells[c].number, plain[r].cells[c].number) << c;
        }
    }
    ASSERT_EQ(import("extra_fields.xlsx", {QStringLiteral("--dry-run")}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("будет добавлено товаров 3, обновлено 1"))) << out.toStdString();
}

// A price list saved by LibreOffice Calc 7.4: its own zip (sizes and checksums after the data),
// shared strings and number cells. Made from libreoffice_price.csv beside this file by
//   soffice --headless --convert-to xlsx --infilter=CSV:44,34,76,1,,1033 libreoffice_price.csv
TEST_F(GoodsImport, AWorkbookSavedByLibreOfficeImportsCellForCell)
{
    const QString file = QStringLiteral(VARNOK_GOODS_FIXTURES "/libreoffice_price.xlsx");
    ASSERT_EQ(run({QStringLiteral("import"), QStringLiteral("goods"), file, QStringLiteral("--warehouse"),
                   QStringLiteral("1"), QStringLiteral("--group"), QStringLiteral("1"), QStringLiteral("--dry-run")}),
              0)
        << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("будет добавлено товаров 4, обновлено 1"))) << out.toStdString();
    ASSERT_EQ(run({QStringLiteral("import"), QStringLiteral("goods"), file, QStringLiteral("--warehouse"),
                   QStringLiteral("1"), QStringLiteral("--group"), QStringLiteral("1")}),
              0)
        << err.toStdString();
    const struct {
        const char *code;
        const char *name;
        qint64 group;
        const char *unit;
        double prih, rash; // -1: empty
    } expected[] = {
        {"БХ-0101", "Порошок стиральный «Лотос-автомат», 4,5 кг", 2, "шт", 418.4, 523.5},
        {"СТ-2210", "Цемент М500 Д0, мешок 50 кг", 1, "меш", 487.25, 612.9},
        {"ЭЛ-0042", "Кабель ВВГнг-LS 3х2.5 ГОСТ", 1, "м", 96.1, 128},
        {"ДВ-7", "Дверь входная металлическая «Страж» 2050х860", 1, "шт", 18450, 24990.5},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.code);
        const QVariantList p = product(QString::fromUtf8(e.code));
        ASSERT_EQ(p.size(), 7);
        EXPECT_EQ(p[0].toString().toStdString(), e.name);
        EXPECT_EQ(p[1].toLongLong(), e.group);
        EXPECT_EQ(p[2].toString().toStdString(), e.unit);
        EXPECT_DOUBLE_EQ(p[3].toDouble(), e.prih);
        EXPECT_DOUBLE_EQ(p[4].toDouble(), e.rash);
    }
    auto st = t.db->prepare(QStringLiteral("SELECT ED_IZM, PRICE_PRIH, PRICE_RASH, ID_KATEG FROM TOVAR "
                                           "WHERE NAME_TOVAR = 'Лента малярная 50 мм х 50 м' AND SHIFR IS NULL"));
    ASSERT_TRUE(st.step()) << "the row without a code is a new product";
    EXPECT_EQ(st.value(0).toString(), QStringLiteral("рул"));
    EXPECT_TRUE(st.value(1).isNull());
    EXPECT_DOUBLE_EQ(st.value(2).toDouble(), 145);
    EXPECT_EQ(st.value(3).toLongLong(), 1);
}

TEST_F(GoodsImport, DryRunTellsWhatWouldHappenAndStoresNothing)
{
    const QString before = goods();
    // A dry run of a good list still exits with 0; only the message and the unchanged table tell
    // it from a real one.
    ASSERT_EQ(import("price.xlsx", {QStringLiteral("--dry-run")}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("будет добавлено товаров 3, обновлено 1"))) << out.toStdString();
    EXPECT_EQ(goods(), before);
}

// Each reason a row is refused, by the row's number in the sheet; one bad row keeps every
// good one out as well.
TEST_F(GoodsImport, EveryBadRowIsListedAndNothingIsStored)
{
    // Row numbers count from the header as row 1. Row 10 is refused because of row 2, so codes are
    // compared within the list as well as with the database. Row 12 meets the code that two seeded
    // products share.
    const struct {
        int row;
        const char *reason;
    } expected[] = {
        {3, "пустое наименование"},
        {4, "Наименование товара длиннее 200 знаков"},
        {5, "Шифр длиннее 15 знаков"},
        {7, "Ед. изм. длиннее 10 знаков"},
        {8, "Цена закупочная: «десять» — не число"},
        {9, "Цена продажная: отрицательная цена"},
        {10, "шифр ОК-1 уже был в строке 2"},
        {11, "Цена закупочная: формула без сохранённого значения"},
        {12, "шифр ДВ-1 есть у нескольких товаров"},
    };
    const QString before = goods();
    // The last argument is the dry-run flag. It is false here, so it is the problems found that
    // keep the rows from being stored.
    const GoodsImportResult r = importGoods(*t.db, read("bad_rows.xlsx"), 1, 1, false);
    EXPECT_FALSE(r.stored);
    // The exact count also proves that no row outside the table above is reported, and it has to
    // hold before the loop indexes the list.
    ASSERT_EQ(r.problems.size(), qsizetype(std::size(expected))) << r.problems.join(u'\n').toStdString();
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_TRUE(r.problems[qsizetype(i)].startsWith(QStringLiteral("Строка %1: ").arg(expected[i].row)))
            << r.problems[qsizetype(i)].toStdString();
        EXPECT_TRUE(r.problems[qsizetype(i)].contains(QString::fromUtf8(expected[i].reason)))
            << r.problems[qsizetype(i)].toStdString();
    }
    EXPECT_EQ(goods(), before);

    // The same file through the command line: exit code 1, with the problems on the error output.
    EXPECT_EQ(import("bad_rows.xlsx"), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("Строка 8: Цена закупочная: «десять» — не число.")));
    EXPECT_TRUE(err.trimmed().endsWith(QStringLiteral("Ничего не сохранено.")));
    EXPECT_EQ(goods(), before);
}

// Files that are no spreadsheet, broken or hostile: a message, nothing stored, no crash.
TEST_F(GoodsImport, HostileAndBrokenFilesAreRefused)
{
    const struct {
        const char *file;
        const char *message;
    } cases[] = {
        {"truncated.xlsx", "не является книгой Excel"},
        {"picture.xlsx", "не является таблицей CSV или книгой Excel"},
        {"nosheet.xlsx", "нет части xl/worksheets/sheet1.xml"},
        {"laughs.xlsx", "DTD"},
        {"badindex.xlsx", "несуществующую строку"},
        {"nocolumns.xlsx", "Строка 1: нет столбцов «Ед. изм.», «Цена продажная»"},
        {"no-such-file.xlsx", "Не удалось открыть файл"},
    };
    const QString before = goods();
    for (const auto &c : cases) {
        EXPECT_EQ(import(c.file), 1) << c.file;
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message))) << c.file << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Ничего не сохранено"))) << c.file;
    }
    EXPECT_EQ(goods(), before);

    // A part that unpacks past its limit, and a table of strings past its own.
    sheet::Limits small;
    // The limits are lowered to 1 MiB for an unpacked part and 1000 shared strings, so the
    // refusals can be tested without reaching the defaults.
    small.entryBytes = 1 << 20;
    small.sharedStrings = 1000;
    for (auto [file, message] : {std::pair{"bomb.xlsx", "слишком велика"}, std::pair{"strings.xlsx", "больше 1000 строк текста"}}) {
        std::vector<sheet::Row> rows;
        QString error;
        EXPECT_FALSE(sheet::readSheetFile(sheetFile(file), &rows, &error, small)) << file;
        EXPECT_TRUE(error.contains(QString::fromUtf8(message))) << error.toStdString();
    }
    // Within the default limits both are only unusual workbooks.
    EXPECT_EQ(read("strings.xlsx").size(), 1u);
}

TEST_F(GoodsImport, FormulasCountByTheirCachedValueNeverEvaluated)
{
    const std::vector<sheet::Row> rows = read("formulas.xlsx");
    // The header counts as a row, so index 1 is sheet row 2 and index 2 is sheet row 3.
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[1].cells.size(), 5u);
    EXPECT_EQ(rows[1].cells[1].text, QStringLiteral("Кирпич красный"));
    EXPECT_EQ(rows[1].cells[3].kind, sheet::Cell::Kind::Number);
    // The cell keeps a mark that it was a formula next to the cached number. A formula without a
    // cached value is refused as a bad row instead.
    EXPECT_TRUE(rows[1].cells[3].formula);
    EXPECT_DOUBLE_EQ(rows[1].cells[3].number, 12.5);
    EXPECT_EQ(rows[2].cells[1].text, QStringLiteral("Плитка керамическая")) << "rich text without its phonetic hint";
    EXPECT_EQ(rows[2].cells[4].kind, sheet::Cell::Kind::Error);
    EXPECT_EQ(rows[2].cells[4].text, QStringLiteral("#DIV/0!"));

    const GoodsImportResult r = importGoods(*t.db, rows, 1, 1, true);
    // An error value in a price is a problem of its row and not an empty price, and its text goes
    // into the message unchanged.
    ASSERT_EQ(r.problems, QStringList{QStringLiteral("Строка 3: Цена продажная: #DIV/0!.")});
}

TEST_F(GoodsImport, CsvAsRussianSpreadsheetsWriteIt)
{
    // The first product has a doubled quote, which stands for one, and a semicolon inside quotes,
    // which does not separate. The second has a line break inside quotes, which does not end the
    // row, so three rows come out.
    const QByteArray utf8 = "\xEF\xBB\xBF"
                            "Шифр;Наименование товара;Ед. изм.;Цена закупочная;Цена продажная\r\n"
                            "К-1;\"Клей \"\"Момент\"\"; 125 мл\";шт;\"1 250,75\";1499,9\r\n"
                            "К-2;\"Краска\nбелая\";л;;\r\n";
    std::vector<sheet::Row> rows;
    QString error;
    ASSERT_TRUE(sheet::readCsv(utf8, &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].cells[1].text, QStringLiteral("Клей \"Момент\"; 125 мл"));
    EXPECT_EQ(rows[2].cells[1].text, QStringLiteral("Краска\nбелая"));
    EXPECT_EQ(rows[2].number, 3);

    const GoodsImportResult r = importGoods(*t.db, rows, 1, 1, false);
    ASSERT_TRUE(r.stored) << r.problems.join(u'\n').toStdString();
    // Two empty prices do not make a row bad: the second product is added as well.
    EXPECT_EQ(r.added, 2);
    EXPECT_DOUBLE_EQ(product(QStringLiteral("К-1"))[3].toDouble(), 1250.75);

    // The older kind: Windows-1251 and commas.
    QStringEncoder cp1251("windows-1251");
    ASSERT_TRUE(cp1251.isValid());
    // Commas separate here, so the price has a decimal point. These bytes are not valid UTF-8 (the
    // first two are D8 E8), and the reader is not told the encoding, so it has to recognise it
    // from the content.
    const QByteArray old = cp1251(QStringLiteral("Шифр,Наименование товара,Ед. изм.,Цена закупочная,Цена продажная\n"
                                                 "Ж-1,Жидкость «Блеск»,шт,10.5,12\n"));
    ASSERT_TRUE(sheet::readCsv(old, &rows, &error)) << error.toStdString();
    // The vector still held three rows from the first text, so a count of two shows that reading
    // replaces its contents.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].cells[1].text, QStringLiteral("Жидкость «Блеск»"));

    // The quote is still open when the text ends. This is refused, not read as a cell that runs to
    // the end.
    EXPECT_FALSE(sheet::readCsv("Шифр;\"Наименование\n", &rows, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("кавычек")));
}

// CSV is read a piece at a time: whatever falls across the end of a piece (a doubled quote, a
// quote closing a field, CR LF, a letter of two bytes, a Windows-1251 file) reads as it would
// whole, and the separator is told by a first line longer than a piece.
TEST(CsvPieces, WhatFallsAcrossTheEndOfAPieceReadsAsWhole)
{
    const struct {
        const char *name;
        QByteArray before; // what stands just before the end of the first piece
        QByteArray after;  // what follows it
        QString expected;  // the second cell of the last row
        bool cp1251;
        bool longFirstLine;
    } cases[] = {
        {"a doubled quote", "К-9;\"Клей \"", "\"Момент\"\"\";шт\r\n", QStringLiteral("Клей \"Момент\""), false, false},
        {"a quote closing the field", "К-9;\"Клей", "\";шт\r\n", QStringLiteral("Клей"), false, false},
        {"CR and LF", "К-9;Клей;шт\r", "\nК-10;Лак;л\r\n", QStringLiteral("Лак"), false, false},
        {"a letter of two bytes", QByteArray("К-9;Кле\xD0"), "\xB9;шт\n", QStringLiteral("Клей"), false, false},
        {"Windows-1251", "K-9;", "Клей;шт\n", QStringLiteral("Клей"), true, false},
        {"a first line longer than a piece", "К-9,Клей", ",шт\n", QStringLiteral("Клей"), false, true},
    };
    QStringEncoder cp1251("windows-1251");
    ASSERT_TRUE(cp1251.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto encoded = [&](const QByteArray &utf8) { return c.cp1251 ? QByteArray(cp1251(QString::fromUtf8(utf8))) : utf8; };
        const char sep = c.longFirstLine ? ',' : ';';
        QByteArray bytes = encoded(c.longFirstLine ? "Шифр,Наименование товара,Ед. изм.," : "Шифр;Наименование товара;Ед. изм.\n");
        if (c.longFirstLine) {
            bytes += QByteArray(sheet::csvPieceBytes, 'x'); // one long title
            bytes += '\n';
        }
        const QByteArray before = encoded(c.before), after = encoded(c.after);
        // Rows of goods up to the end of the first piece.
        int n = 0;
        const qint64 end = c.longFirstLine ? 2 * sheet::csvPieceBytes : sheet::csvPieceBytes;
        for (;;) {
            const QByteArray row = encoded(QStringLiteral("Т-%1%2Гвозди строительные 4х100 (ящик 5 кг)%2кг\n")
                                               .arg(n + 1, 6, 10, QLatin1Char('0'))
                                               .arg(QLatin1Char(sep))
                                               .toUtf8());
            if (bytes.size() + row.size() + 8 + before.size() >= end)
                break;
            bytes += row;
            ++n;
        }
        const qint64 fill = end - bytes.size() - before.size();
        ASSERT_GT(fill, 0);
        bytes += QByteArray(fill - 1, ' ') + '\n'; // a blank row ends exactly before `before`
        bytes += before;
        ASSERT_EQ(bytes.size(), end) << "the piece ends between `before` and `after`";
        bytes += after;

        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        std::vector<sheet::Row> rows;
        QString error;
        ASSERT_TRUE(sheet::readCsv(&buffer, [&](sheet::Row &&r) {
            rows.push_back(std::move(r));
            return true;
        }, &error)) << error.toStdString();
        ASSERT_GE(rows.size(), size_t(n + 3));
        const sheet::Row &last = rows.back();
        ASSERT_GE(last.cells.size(), 3u);
        EXPECT_EQ(last.cells[1].text.toStdString(), c.expected.toStdString());
        EXPECT_EQ(last.number, int(rows.size()));
        const sheet::Row &filled = rows[rows.size() - (c.name == std::string("CR and LF") ? 4 : 3)];
        ASSERT_EQ(filled.cells.size(), 3u);
        EXPECT_EQ(filled.cells[1].text.toStdString(), "Гвозди строительные 4х100 (ящик 5 кг)");
    }
}

// The file is read as it goes and its rows are stored as they come, inside one action: a bad
// row after thousands of good ones keeps every one of them out; many bad rows are all counted
// and the first thousand named.
TEST_F(GoodsImport, ABadRowFarDownAFileKeepsEveryRowBeforeItOut)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        int good;             // good rows first
        int bad;              // then bad ones
        bool dryRun;
    } cases[] = {
        {"one bad row after five thousand good ones", 5000, 1, false},
        {"fifteen hundred bad rows", 200, 1500, false},
        {"a dry run of good rows", 5000, 0, true},
    };
    const QString before = goods();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray csv = "Шифр;Наименование товара;Ед. изм.;Цена закупочная;Цена продажная\r\n";
        for (int i = 0; i < c.good; ++i)
            csv += QStringLiteral("ПЛ-%1;Плитка керамическая «Севилья» 30х30, коробка %1;м2;%2;%3\r\n")
                       .arg(i).arg(QLocale(QLocale::Russian).toString(1250.5 + i, 'f', 2)).arg(1499.9 + i)
                       .toUtf8();
        for (int i = 0; i < c.bad; ++i)
            csv += QStringLiteral("ПЛ-Б%1;Плитка битая;шт;десять;12\r\n").arg(i).toUtf8();
        const QString file = dir.filePath(QStringLiteral("%1.csv").arg(c.good + c.bad));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv);
        f.close();

        const GoodsImportResult r = importGoodsFile(*t.db, file, 1, 1, c.dryRun);
        EXPECT_FALSE(r.stored);
        EXPECT_EQ(goods(), before);
        if (c.bad == 0) {
            EXPECT_TRUE(r.problems.isEmpty()) << r.problems.value(0).toStdString();
            EXPECT_EQ(r.added, c.good);
            continue;
        }
        const int listed = std::min(c.bad, int(GoodsImportResult::listedProblems));
        ASSERT_EQ(r.problems.size(), listed);
        EXPECT_EQ(r.unlistedProblems, c.bad - listed);
        EXPECT_EQ(r.problems.first().toStdString(),
                  QStringLiteral("Строка %1: Цена закупочная: «десять» — не число.").arg(c.good + 2).toStdString());
        EXPECT_EQ(r.added, 0);
        const QStringList args{QStringLiteral("import"), QStringLiteral("goods"), file, QStringLiteral("--warehouse"),
                               QStringLiteral("1"), QStringLiteral("--group"), QStringLiteral("1")};
        EXPECT_EQ(run(args), 1);
        EXPECT_EQ(err.count(QStringLiteral("Строка ")), listed);
        if (c.bad > listed) {
            EXPECT_TRUE(err.contains(QStringLiteral("… и ещё строк с ошибками: %1.").arg(c.bad - listed)))
                << err.right(300).toStdString();
        }
        EXPECT_TRUE(err.trimmed().endsWith(QStringLiteral("Ничего не сохранено.")));
        EXPECT_EQ(goods(), before);
    }
}

// Known codes of other groups are all counted, the first ten named and the rest summed up.
TEST_F(GoodsImport, ManyGoodsOfOtherGroupsAreCountedAndTheFirstTenNamed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("others.csv"));
    QByteArray csv = "Шифр;Наименование товара;Ед. изм.;Цена закупочная;Цена продажная\n";
    for (int i = 0; i < 12; ++i)
        csv += QStringLiteral("Т-%1;Товар %1;шт;%2;\n").arg(i).arg(100000 + i).toUtf8();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(csv);
    f.close();
    const GoodsImportResult r = importGoodsFile(*t.db, file, 1, 1, true);
    ASSERT_TRUE(r.problems.isEmpty()) << r.problems.value(0).toStdString();
    EXPECT_EQ(r.updated, 12);
    EXPECT_EQ(r.elsewhereCount, 12);
    EXPECT_EQ(r.elsewhere.size(), GoodsImportResult::namedElsewhere);
    const QString note = r.elsewhereNote(true);
    EXPECT_TRUE(note.startsWith(QStringLiteral("Из них в других группах: 12 — шифр Т-0 (группа «Бытовая химия»), ")))
        << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("шифр Т-9 (группа «Бытовая химия»), и ещё 2; они останутся"))) << note.toStdString();
    EXPECT_FALSE(note.contains(QStringLiteral("Т-10"))) << note.toStdString();
}

TEST_F(GoodsImport, TheGroupMustBelongToTheWarehouse)
{
    const std::vector<sheet::Row> rows = read("price.xlsx");
    const struct {
        qint64 warehouse, group;
        const char *message;
    } cases[] = {
        {1, 3, "Группа товаров 3 относится к другому складу."},
        {1, 9, "Нет группы товаров с кодом 9."},
        {7, 1, "Нет склада с кодом 7."},
    };
    for (const auto &c : cases) {
        const GoodsImportResult r = importGoods(*t.db, rows, c.warehouse, c.group, false);
        // A wrong warehouse or group gives exactly one message, without a row number, because it
        // concerns the whole import.
        EXPECT_EQ(r.problems, QStringList{QString::fromUtf8(c.message)});
        EXPECT_FALSE(r.stored);
    }
    // A missing option is an error of usage and exits with 2, while an import refused for its data
    // exits with 1.
    EXPECT_EQ(run({QStringLiteral("import"), QStringLiteral("goods"), sheetFile("price.xlsx"), QStringLiteral("--group"),
                   QStringLiteral("1")}),
              2);
    EXPECT_TRUE(err.contains(QStringLiteral("--warehouse")));
}

// A failure half-way through the writing leaves nothing of the import behind.
TEST_F(GoodsImport, AFailureWhileStoringKeepsNothing)
{
    // A product of that name already there, and a unique index that takes no second one: the
    // row refused comes after the list's other new goods. Both engines read this SQL alike.
    t.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR) VALUES ('Без шифра', 3, 'П-0')"));
    // The index covers just this one name, so the list's other goods go in unhindered and the
    // insert of the row without a code fails. No code matches it to the product already there, so
    // it is an insert and not an update.
    t.exec(QStringLiteral("CREATE UNIQUE INDEX refuse ON TOVAR (NAME_TOVAR) WHERE NAME_TOVAR = 'Без шифра'"));
    const QString before = goods();
    // A database error reaches the caller as an exception and is not listed among the problems,
    // which are for faults found in the rows before writing.
    EXPECT_THROW(importGoods(*t.db, read("price.xlsx"), 1, 1, false), DataError);
    EXPECT_EQ(goods(), before) << "the rows before the failing one are rolled back";
}

} // namespace
} // namespace varnok::testing
