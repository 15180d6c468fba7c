// A firm and clients with their real, long details: every form prints each text whole, and in
// the PDF a reader finds no two words printed over each other and none off the page.
#include "AmountInWords.h"
#include "CheckFaktForm.h"
#include "ExpenseOrderForm.h"
#include "Dat_mod1.h"
#include "FormsFixture.h"
#include "Graf_mod.h"
#include "KartRepForm.h"
#include "KassaRepForm.h"
#include "NakladForm.h"
#include "OrderForm.h"
#include "PrintMod.h"
#include "Query.h"
#include "ReportRender.h"
#include "ReturnForms.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <memory>
#include <map>
#include <set>

namespace varnok::testing {
namespace {

// Each as long as its field holds, or as long as real ones come.
const QString clientName = QStringLiteral(
    "Муниципальное унитарное предприятие «Тверской вагоностроительный завод имени М. И. Калинина»");
const QString clientAddress = QStringLiteral(
    "170100, Тверская обл., Калининский р-н, пос. Эммаус, ул. Центральная, д. 12, корп. 3, офис 7");
const QString clientBank = QStringLiteral(
    "р/с 40702810463000001234 в Тверском отделении № 8607 ПАО Сбербанк г. Тверь, к/с 30101810700000000679, "
    "ОКВЭД 30.20.9, ОГРН 1026900512345, КПП 695001001, получатель МУП «ТВЗ им. Калинина» (для расчётов по договорам)");
const QString firmName = QStringLiteral("ООО «Торговый дом „Верхневолжская бакалея и мука“»");
const QString firmAddress =
    QStringLiteral("171252, Тверская обл., г. Конаково, ул. Энергетиков, д. 117, корп. 2, строение 1, пом. 14");
const QString firmBank = QStringLiteral(
    "р/с 40702810200000012345 в Филиале «Центральный» Банка ВТБ (ПАО) г. Москва, к/с 30101810145250000411, "
    "ОГРН 1126952012345, КПП 691101001, ОКАТО 28230501000");
// The full text is 52 characters, so left(50) drops the last letter and the closing quote and
// leaves a name ending in «Калинин». The sales and return rows store this cut copy, which makes it
// differ from clientName: a form that shows clientName whole must have taken it from the CLIENT
// row.
const QString docClient = QStringLiteral("МУП «Тверской вагоностроительный завод им. Калинина»").left(50);
const QString productName = QStringLiteral(
    "Мука пшеничная хлебопекарная высшего сорта ГОСТ 26574-2017 «Макфа», мешок полипропиленовый 50 кг");

// One printed word and its box in points, measured from the page's top left corner, so y0 is the
// upper edge and y1 the lower one.
struct Word {
    QString text;
    double x0, y0, x1, y1;
};
struct Page {
    double width = 0, height = 0;
    std::vector<Word> words;
};

// The words of every page with their boxes, as pdftotext -bbox reads them.
std::vector<Page> pdfWords(const report::ReportDocument &doc, const QString &pdf)
{
    // A failed export returns no pages, and so does a pdftotext that could not start, because its
    // output is then empty. The caller sees either as a page count that differs from the
    // document's.
    std::vector<Page> pages;
    if (!report::exportPdf(doc, pdf))
        return pages;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                          QStringLiteral("-")});
    // Waits without a time limit, since the output is read in one go afterwards; the default limit
    // of 30 seconds could cut a long document short.
    p.waitForFinished(-1);
    QXmlStreamReader xml(p.readAllStandardOutput());
    while (!xml.atEnd()) {
        // readNextStartElement returns false when it meets a closing tag, not just at the end of
        // the text. Going round again steps out of the closed element and on to its next sibling;
        // atEnd also becomes true on malformed XML, so the loop ends there too.
        if (!xml.readNextStartElement())
            continue;
        // The attributes are copied before the element's text is read, because readElementText
        // moves the reader on to the closing tag. The word's braces below are evaluated left to
        // right, so the numbers are taken after that move and have to come from this copy.
        const auto a = xml.attributes();
        // Within this function num reads an attribute, not a written figure as elsewhere in the
        // file. An attribute that is missing or is no number gives 0.
        auto num = [&](const char *n) { return a.value(QLatin1String(n)).toDouble(); };
        // Each page element opens a new entry and the words that follow go to the last one; a word
        // met before the first page is passed over, as back() needs a page to exist.
        if (xml.name() == QLatin1String("page"))
            pages.push_back({num("width"), num("height"), {}});
        else if (xml.name() == QLatin1String("word") && !pages.empty())
            pages.back().words.push_back({xml.readElementText(), num("xMin"), num("yMin"), num("xMax"), num("yMax")});
    }
    return pages;
}

// No two words share ink and every word lies on its page. A word's box is its font's full
// height; neighbours on one line touch, lines of one text touch, so a sliver is allowed.
void expectReadable(const report::ReportDocument &doc, const char *form, const QString &dir)
{
    // An ASSERT here leaves just this function and not the test that called it, so the caller's
    // later checks still run.
    ASSERT_GT(doc.pageCount(), 0) << form;
    // With VARNOK_RENDER_DIR set the PDFs stay there, for looking at.
    const QString kept = qEnvironmentVariable("VARNOK_RENDER_DIR");
    // The form's name becomes the file's name, so each call needs its own: two calls with one name
    // in the same directory would overwrite each other's PDF.
    const QString pdf = (kept.isEmpty() ? dir : kept) + u'/' + QLatin1String(form) + QStringLiteral(".pdf");
    const std::vector<Page> pages = pdfWords(doc, pdf);
    // This comes before the loop so that an export or a pdftotext run that gave nothing fails
    // here, instead of passing with no words to compare.
    ASSERT_EQ(int(pages.size()), doc.pageCount()) << form << ": the PDF has every page";
    constexpr double air = 0.6; // points
    for (size_t p = 0; p < pages.size(); ++p) {
        const Page &pg = pages[p];
        ASSERT_FALSE(pg.words.empty()) << form;
        for (size_t i = 0; i < pg.words.size(); ++i) {
            const Word &a = pg.words[i];
            const std::string where = std::string(form) + ", page " + std::to_string(p + 1) + ": «"
                + a.text.toStdString() + "»";
            EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= pg.width && a.y1 <= pg.height) << where << " off the page";
            // Starting at i + 1 takes each pair once and never sets a word against itself.
            for (size_t j = i + 1; j < pg.words.size(); ++j) {
                const Word &b = pg.words[j];
                // Two boxes clash when they overlap by more than air both across and down. With a
                // word ending at x = 50, a neighbour starting at 49.5 passes, since 49.5 + 0.6 is
                // not below 50, while one starting at 49 overlaps across and then fails if the
                // heights overlap as well.
                const bool over = a.x0 + air < b.x1 && b.x0 + air < a.x1 && a.y0 + air < b.y1 && b.y0 + air < a.y1;
                EXPECT_FALSE(over) << where << " over «" << b.text.toStdString() << "» at " << a.x0 << "," << a.y0;
            }
        }
    }
}

// Looks for each text in all the document's texts joined by single spaces. A text laid out as
// several neighbouring items is therefore still found if it was divided at its spaces, but not if
// a word was split or another item stands between the parts. Position and overlap are left to
// expectReadable.
void expectWhole(const report::ReportDocument &doc, const QStringList &whole, const char *form)
{
    const QStringList texts = flatTexts(doc);
    const QString all = texts.join(u' ');
    for (const QString &w : whole)
        EXPECT_TRUE(all.contains(w)) << form << ": «" << w << "» not whole in " << texts;
}

// The base data every test here shares: one client, one firm and sale 1 with 24 lines. GoogleTest
// builds a new fixture for each test, so each starts from its own database; cashBook() and
// movements() add rows on top and are called just by the tests that need them.
struct LongDetails : ::testing::Test {
    TempDatabase t;
    QTemporaryDir dir;
    // The sale's gross amount, equal to the net and tax figures SetUp writes beside it:
    // 823045268.32 + 164609053.67 = 987654321.99. Change the three together.
    const double total = 987654321.99;

    void SetUp() override
    {
        // Doubles every apostrophe so that a text can stand inside a quoted SQL literal. The copy
        // is needed because replace changes the string it is called on.
        auto q = [](const QString &s) { return QString(s).replace(u'\'', QStringLiteral("''")); };
        t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT, ADRESS, TELEPHONE, FAX, REKVEZIT, BIK, INN, "
                              "KOD_OKPO, KOD_OKONH) VALUES (1, '%1', '%2', '(4822) 35-17-90', '(4822) 35-17-91', '%3', "
                              "'042809679', '690100112233', '12345678901', '71100, 71200')")
                   .arg(q(clientName), q(clientAddress), q(clientBank)));
        t.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, ADRESS, TELEPHON, FAX, REKVEZIT, BIK, INN, KOD_OKPO, KOD_OKONH, "
                              "SEL) VALUES ('%1', '%2', '4822351790', '4822351791', '%3', '044525411', '6911012345', "
                              "'98765432101', '71100', '+')")
                   .arg(q(firmName), q(firmAddress), q(firmBank)));
        // ID_CLIENT 1 ties the sale to the full client row, while CLIENT holds the cut name. The
        // total is written with 'f' and two places, since arg's default for a double would give
        // 9.87654e+08. The amount in words is cut to 200 characters before its quotes are doubled,
        // so the cut cannot split a doubled quote.
        t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, N_FAKTURA, N_NAKLAD, N_ORDER, CLIENT, ID_CLIENT, "
                              "DOC_SUMMA, DOC_NDS, DOC_ALL_SUMMA, DOC_NALOG, SUMMA_STRING) VALUES (1, '2003-02-18', "
                              "'2003/117-ТВ', '2003/118-ТВ', '2003/119', '%1', 1, %2, 164609053.67, 823045268.32, 0, '%3')")
                   .arg(q(docClient))
                   .arg(total, 0, 'f', 2)
                   .arg(q(AmountInWords(total).left(200))));
        QStringList lines;
        for (int i = 1; i <= 24; ++i)
            lines << QStringLiteral("(1, '%1, партия %2', 1000, 987654.32, 41152263.41, 20, 6858710.57, 34293552.84, "
                                    "0, 0, 'Республика Беларусь', '10216100/140103/00004%2')")
                         .arg(q(productName))
                         .arg(i, 2, 10, QLatin1Char('0'));
        t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, NAME_TOVAR, KOLVO_TOVAR, PRICE, SUMMA, NDS, SUMMA_NDS, "
                              "ALL_SUMMA, NALOG, SUMMA_NALOG, COUNTRY, N_DECLAR) VALUES ")
               + lines.join(u','));
    }

    // One cash day, 18.02.2003, with 40 receipts and 12 payments tied to it by ID_KASSA 1. The
    // cash book test asks for this date, and the expense order test takes one of the payments.
    void cashBook()
    {
        t.exec(QStringLiteral("INSERT INTO KASSA (ID_KASSA, DATE_KASSA, VHOD_OSTATOK, ISHOD_OSTATOK, PRIHOD_OBOROT, "
                              "RASHOD_OBOROT) VALUES (1, '2003-02-18', 250000.00, 1234567.89, 2469135.78, 1234567.89)"));
        QStringList in, out;
        // Every third receipt comes from a person with a short name and the others from the long
        // client name, so cells of one row need different numbers of lines. The percent sign after
        // 20 is left alone by arg because no digit follows it.
        for (int i = 1; i <= 40; ++i) {
            in << QStringLiteral("(1, '%1', 'Оплата по счёту № 2003/%2-ТВ от 18.02.2003 за муку пшеничную высшего "
                                 "сорта по договору поставки № 17/2003 от 09.01.2003, в т. ч. НДС 20 %', 61728.39)")
                      .arg(i % 3 ? docClient : QStringLiteral("Иванов Иван Иванович"))
                      .arg(i);
            // Payments stop at 12 while receipts go on to 40, so the two sides of the day differ
            // in length.
            if (i <= 12)
                out << QStringLiteral("(1, 'ООО «Тверская транспортная логистическая компания»', 'Перевозка по "
                                      "заявке № %1', 102880.66)")
                           .arg(i);
        }
        t.exec(QStringLiteral("INSERT INTO VH_KASSA (ID_KASSA, OT_KOGO, VHOD_ZA_CHTO, VHOD_SUMMA) VALUES ") + in.join(u','));
        t.exec(QStringLiteral("INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) VALUES ") + out.join(u','));
    }

    // Stock movements for two products: the long-named one gets 45 receipts and 5 sales, and
    // «Соль» gets one receipt and 5 sales. Their lines carry 'x' as the product's name, so the
    // names the card test looks for have to come from TOVAR. The return test needs supplier 1 and
    // receipt 1 from here.
    void movements()
    {
        t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Основной склад на ул. Энергетиков')"));
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES (1, 'Мука и крупы', 1)"));
        t.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, \"SELECT\", ID_KATEG, SHIFR, ED_IZM, OSTATOK) "
                              "VALUES (1, '%1', 'Y', 1, '4607012345678', 'мешок', 40), (2, 'Соль', 'Y', 1, 'C-5', 'кг', 3)")
                   .arg(productName));
        t.exec(QStringLiteral("INSERT INTO POSTAVS (ID_POSTAVSHIK, POSTAVSHIK) VALUES (1, 'ООО «Мелькомбинат „Макфа“ — "
                              "Челябинское производственное объединение»')"));
        QStringList docs, rows, sales, saleRows;
        // The day is 1 + i % 28, which stays within 1 to 28 and so is valid in February 2003:
        // document 1 falls on the 2nd, 27 on the 28th, 28 on the 1st and 45 on the 18th.
        for (int i = 1; i <= 45; ++i) {
            docs << QStringLiteral("(%1, '2003-02-%2', 1, 'ООО «Мелькомбинат „Макфа“ — Челябинское производственное "
                                   "объединение»', 'П-%1')")
                        .arg(i)
                        .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            rows << QStringLiteral("(%1, 1, 'x', 100, 987.65)").arg(i);
        }
        // Numbers from 101 keep clear of sale 1, which SetUp has already written. The day is i -
        // 90, so sales 101 to 105 fall on the 11th to the 15th and need no padding.
        for (int i = 101; i <= 105; ++i) {
            sales << QStringLiteral("(%1, '2003-02-%2', 1, '%3', 'Р-%1')").arg(i).arg(i - 90).arg(docClient);
            saleRows << QStringLiteral("(%1, 1, 'x', 10, 1234.5), (%1, 2, 'x', 1, 10)").arg(i);
        }
        // The sole receipt of the second product, placed in document 1 next to the long-named one.
        rows << QStringLiteral("(1, 2, 'x', 5, 7)");
        t.exec(QStringLiteral("INSERT INTO DOC_PRIH (ID_PRIHOD_DOC, DATE_PRIHOD, ID_POSTAVSHIK, POSTAVSHIK, "
                              "N_NAKLAD_PRIHOD) VALUES ")
               + docs.join(u','));
        t.exec(QStringLiteral("INSERT INTO TOV_PRIH (ID_PRIHOD_DOC, ID_TOVAR, NAME_TOVAR, KOLVO_TOVAR, PRICE_TOVAR) VALUES ")
               + rows.join(u','));
        t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, ID_CLIENT, CLIENT, N_NAKLAD) VALUES ")
               + sales.join(u','));
        t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, NAME_TOVAR, KOLVO_TOVAR, PRICE) VALUES ")
               + saleRows.join(u','));
    }
};

TEST_F(LongDetails, SalesFormsPrintEveryDetailWholeAndNothingOverAnything)
{
    TDataModule2 dm(*t.db);
    dm.ReportQry->close();
    // The query is reopened around the parameter so that all three forms below are built from sale
    // 1.
    dm.ReportQry->setParam(QStringLiteral("ID_SALE"), 1);
    dm.ReportQry->open();

    const auto invoice = checkFaktPages(dm);
    expectWhole(invoice, {clientName, clientAddress, clientBank, firmName, firmAddress, firmBank}, "invoice");
    expectReadable(invoice, "invoice", dir.path());
    // The table runs onto a second page, which opens with the column heads.
    ASSERT_GE(invoice.pageCount(), 2);
    // textItems takes a whole document, so the second page is wrapped in one of its own with the
    // same title and fonts; its first text has to be a column head. The page count asserted above
    // is what makes pages[1] valid.
    EXPECT_EQ(flat(textItems(report::ReportDocument{invoice.title, invoice.fonts, {invoice.pages[1]}}).front()),
              QStringLiteral("Наименование товара"));

    const auto waybill = nakladPages(dm);
    expectWhole(waybill, {clientName, firmName, AmountInWords(total).trimmed()}, "waybill");
    expectReadable(waybill, "waybill", dir.path());

    const auto order = orderPages(dm);
    ASSERT_EQ(order.pageCount(), 1);
    const QStringList texts = flatTexts(order);
    // The order and its receipt both name the client and the firm in full.
    EXPECT_EQ(texts.count(clientName), 2) << texts;
    // count compares entire items, so a name that is just part of a longer text would not be
    // counted here, unlike in expectWhole.
    EXPECT_EQ(texts.count(firmName), 2) << texts;
    expectWhole(order, {AmountInWords(total).trimmed()}, "order");
    expectReadable(order, "order", dir.path());
}

TEST_F(LongDetails, CashBookRowsShareTheirHeightAndEveryPageHasItsColumnHeads)
{
    cashBook();
    TDataModule3 dm(*t.db);
    // Receipts and payments come from separate queries, and both have to be opened for the same
    // day before the pages are built.
    for (Query *q : {dm.RepPrihQry, dm.RepRashQry}) {
        q->close();
        q->setParam(QStringLiteral("DATE_KASSA"), QDate(2003, 2, 18));
        q->open();
    }
    const auto doc = kassaPages(dm);
    expectReadable(doc, "cash", dir.path());
    ASSERT_GE(doc.pageCount(), 2);
    for (int p = 0; p < doc.pageCount(); ++p) {
        QStringList page;
        // Collects the heights of all frames that start at one top edge. Cells of one row share
        // that edge, so two cells of 12 and 12 leave one height in the set, while 12 and 24 leave
        // two and fail below.
        std::map<Coord, std::set<Coord>> rowHeights; // frames by their top
        for (const PageItem &it : doc.pages[size_t(p)].items()) {
            if (it.kind == PageItem::Kind::Text)
                page << flat(it);
            if (it.kind == PageItem::Kind::Rect)
                rowHeights[it.y].insert(it.h);
        }
        EXPECT_TRUE(page.contains(QStringLiteral("За что"))) << "page " << p + 1 << ": " << page;
        // A later page has to say what it shows: either the receipts' title marked as continued or
        // the payments' title. The first page is exempt because it has no table carried over.
        if (p > 0) {
            EXPECT_TRUE(page.contains(QStringLiteral("Приход по кассе (продолжение)"))
                        || page.contains(QStringLiteral("Расход по кассе")))
                << "page " << p + 1 << ": " << page;
        }
        for (const auto &[y, heights] : rowHeights)
            EXPECT_EQ(heights.size(), 1u) << "page " << p + 1 << ", row at " << y;
    }
}

TEST_F(LongDetails, MovementCardGoesOnWithTheProductsNameAndHeads)
{
    movements();
    TDataModule4 dm(*t.db);
    // The clearing statement and both period statements run before SvodQry is opened, so that
    // whatever they write is there when the card is read.
    dm.ClearSvod->exec();
    // The casts give the braced list a single element type, without which the loop would not
    // compile if the two pointers differ in type. The period from the 1st to the 28th spans every
    // date movements() writes.
    for (Statement *st : {static_cast<Statement *>(dm.InsPrih), static_cast<Statement *>(dm.InsRash)}) {
        st->setParam(QStringLiteral("START_PERIOD"), QDate(2003, 2, 1));
        st->setParam(QStringLiteral("END_PERIOD"), QDate(2003, 2, 28));
        st->exec();
    }
    dm.SvodQry->close();
    dm.SvodQry->open();
    // The period's heading is passed as ready text and is not worked out from the parameters
    // above, so the two have to be changed together.
    const auto doc = kartRepPages(dm, QStringLiteral("c 01.02.2003 по 28.02.2003"));
    expectReadable(doc, "card", dir.path());
    ASSERT_GE(doc.pageCount(), 2);
    for (int p = 1; p < doc.pageCount(); ++p) {
        QStringList page;
        for (const PageItem &it : doc.pages[size_t(p)].items())
            if (it.kind == PageItem::Kind::Text)
                page << flat(it);
        // Guards page[1] below, which would be out of range on a page with fewer than two texts.
        ASSERT_GE(page.size(), 3);
        // The second text of a page that goes on with the long-named product has to be its name
        // with the continuation mark. A page without that mark is accepted if it shows «Соль»,
        // where the second product has been reached.
        const bool continued = page[1] == productName + QStringLiteral(" (продолжение)");
        EXPECT_TRUE(continued || page.contains(QStringLiteral("Соль"))) << "page " << p + 1 << ": " << page;
        EXPECT_TRUE(page.contains(QStringLiteral("Поставщик"))) << "page " << p + 1;
        // mid(0, 14) takes the first 14 texts, or all of them on a shorter page. The balance label
        // may come only after those, so a page cannot open with it.
        EXPECT_FALSE(page.mid(0, 14).contains(QStringLiteral("Остаток:"))) << "page " << p + 1 << ": " << page;
    }
    expectWhole(doc, {productName, QStringLiteral("ООО «Мелькомбинат „Макфа“ — Челябинское производственное объединение»")},
                "card");
}

TEST_F(LongDetails, ExpenseOrderPrintsEveryDetailWholeAndNothingOverAnything)
{
    cashBook();
    const QString position = QStringLiteral("Заместитель генерального директора по финансам и экономике");
    const QString head = QStringLiteral("Верхневолжский-Задунайский Константин Александрович");
    const QString basis = QStringLiteral("Возврат по документу № 2003/000117-ВЗ от 18.02.2003 за муку пшеничную высшего "
                                         "сорта, возвращённую покупателем по акту № 45 от 17.02.2003 как брак");
    // One name goes into both posts, which is why the form has to show it twice in the count
    // below.
    t.exec(QStringLiteral("UPDATE FIRMA SET DIREKTOR = '%1', BUHGALTER = '%1'").arg(head));
    // SetUp inserts the firm without giving it a number, so the row's own rowid is read back to
    // link the post to it.
    t.exec(QStringLiteral("INSERT INTO FIRMA_DOP (ID_FIRMA, DOLZHNOST) SELECT rowid, '%1' FROM FIRMA").arg(position));
    // Without a WHERE this changes all 12 payments, so the result does not depend on which one is
    // printed.
    t.exec(QStringLiteral("UPDATE IS_KASSA SET ISHOD_ZA_CHTO = '%1', ISHOD_SUMMA = 987654.32").arg(basis));
    std::unique_ptr<Query> q(makeExpenseOrderQuery(*t.db));
    // The payments' keys are assigned by the database, so the lowest one is looked up and not
    // assumed to be 1.
    q->setParam(QStringLiteral("ID_ISHOD_KASSA"), t.scalar(QStringLiteral("SELECT min(ID_ISHOD_KASSA) FROM IS_KASSA")));
    q->open();
    const auto doc = expenseOrderPages(*q);
    ASSERT_EQ(doc.pageCount(), 1);
    expectWhole(doc, {firmName, position, head, basis, QStringLiteral("ООО «Тверская транспортная логистическая компания»"),
                      num("987654.32")},
                "expense-order");
    EXPECT_EQ(flatTexts(doc).count(head), 2) << "the head and the chief accountant";
    expectReadable(doc, "expense-order", dir.path());
}

TEST_F(LongDetails, ReturnWaybillsPrintEveryDetailWholeAndNothingOverAnything)
{
    // Supplies POSTAVS row 1, which the UPDATE below extends, and receipt 1, which the return to
    // the supplier refers to.
    movements();
    auto q = [](const QString &s) { return QString(s).replace(u'\'', QStringLiteral("''")); };
    const QString supplier = QStringLiteral("ООО «Мелькомбинат „Макфа“ — Челябинское производственное объединение»");
    const QString supplierAddress = QStringLiteral(
        "454085, Челябинская обл., г. Челябинск, Тракторозаводский р-н, ул. Героев Танкограда, д. 80П, строение 12");
    t.exec(QStringLiteral("UPDATE POSTAVS SET ADRESS = '%1', REKVEZIT = '%2', INN = '7451234567', BIK = '047501602'")
               .arg(q(supplierAddress), q(clientBank)));
    t.exec(QStringLiteral("INSERT INTO DOC_VOZP (ID_VOZP, DATA_VOZP, N_VOZP, ID_SALE, ID_CLIENT, CLIENT, DOC_SUMMA, "
                          "DOC_NDS, DOC_NALOG) VALUES (1, '2003-02-20', '2003/119-В', 1, 1, '%1', 987654.32, 164609.05, 0)")
               .arg(q(docClient)));
    t.exec(QStringLiteral("INSERT INTO DOC_VOZV (ID_VOZV, DATA_VOZV, N_VOZV, ID_PRIHOD_DOC, ID_POSTAVSHIK, POSTAVSHIK, "
                          "DOC_SUMMA) VALUES (1, '2003-02-21', '2003/120-ВП', 1, 1, '%1', 987654.32)")
               .arg(q(supplier)));
    QStringList in, out;
    // 24 lines push both forms past one page. Lines with an odd number are marked «брак» and the
    // even ones have an empty KUDA, so the customer's form meets both a filled and a blank cell.
    // The supplier's amount is 1000 x 987654.32 = 987654320.
    for (int i = 1; i <= 24; ++i) {
        in << QStringLiteral("(1, '%1, партия %2', 'мешок', 987654.32, 1000.125, 987777777.77, '%3')")
                  .arg(q(productName))
                  .arg(i)
                  .arg(i % 2 ? QStringLiteral("брак") : QString());
        out << QStringLiteral("(1, '%1, партия %2', 'мешок', 987654.32, 1000, 987654320)").arg(q(productName)).arg(i);
    }
    t.exec(QStringLiteral("INSERT INTO TOV_VOZP (ID_VOZP, NAME_TOVAR, ED_IZM, PRICE, KOLVO, SUMMA, KUDA) VALUES ")
           + in.join(u','));
    t.exec(QStringLiteral("INSERT INTO TOV_VOZV (ID_VOZV, NAME_TOVAR, ED_IZM, PRICE, KOLVO, SUMMA) VALUES ") + out.join(u','));

    for (ReturnKind kind : {ReturnKind::FromCustomer, ReturnKind::ToSupplier}) {
        const bool customer = kind == ReturnKind::FromCustomer;
        // Also names the PDF, so the two forms do not overwrite each other.
        const char *form = customer ? "return-in" : "return-out";
        std::unique_ptr<Query> rq(makeReturnQuery(*t.db, kind));
        // The parameter's name depends on the kind, while the value is 1 for both, as each table
        // holds one document with that number.
        rq->setParam(returnKey(kind), 1);
        rq->open();
        const auto doc = returnPages(kind, *rq);
        ASSERT_GE(doc.pageCount(), 2) << form;
        // «партия 24» is the last line inserted, so finding it shows that the table ran to its
        // end. simplified() also folds inner runs of spaces, which trimmed() would leave and which
        // would spoil the search.
        QStringList whole{firmName, productName + QStringLiteral(", партия 24"), AmountInWords(987654.32).simplified()};
        // Each branch asks for what only its own rows hold: the customer's have the fractional
        // quantity 1000.125, the supplier's the round amount. The customer's full name has to come
        // from CLIENT, because the return itself stores the cut one.
        if (customer)
            whole << clientName << num("987777777.77") << num("1000.125");
        else
            whole << supplier << supplierAddress << clientBank << firmAddress << firmBank << num("987654320.00");
        expectWhole(doc, whole, form);
        expectReadable(doc, form, dir.path());
    }
}

} // namespace
} // namespace varnok::testing
