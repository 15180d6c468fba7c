// The return waybills: every line's figures in their columns as stored, the totals, the original
// document and both parties; a long supplier return runs onto further pages with its heads.
#include "Cli.h"
#include "FormsFixture.h"
#include "Query.h"
#include "ReportPreview.h"
#include "ReturnForms.h"

#include <QFile>
#include <map>
#include <memory>

namespace varnok::testing {
namespace {

// A file that can't be opened yields an empty array, so a missing output shows up as a failed
// content check in the test instead of stopping it.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Left edges of the columns on the page (10 mm margin).
std::vector<Coord> edges(std::initializer_list<double> widths)
{
    // N widths give N + 1 edges: the first is the margin and the last is the right border of the
    // last column. Column c therefore lies between out[c] and out[c + 1], and the last column can
    // be looked up like the others.
    std::vector<Coord> out{mm(10)};
    for (double w : widths)
        out.push_back(out.back() + mm(w));
    return out;
}
// In millimetres the edges are 10, 21, 90, 104, 126, 149, 176 and 200. Both tables add up to 190
// mm and so end at the same right border, 200 mm, which rightOf also uses as its limit.
const std::vector<Coord> inColumns = edges({11, 69, 14, 22, 23, 27, 24});
const std::vector<Coord> outColumns = edges({11, 90, 16, 22, 23, 28});

constexpr int supplierLines = 45;

// The fixture fills a database of its own for each test, so a test may delete or update rows
// without disturbing the others. Document keys differ on purpose between the two kinds: 3 and 4
// are customer returns, 5 is the supplier return.
struct ReturnForms : ::testing::Test {
    TempDatabase t;

    void SetUp() override
    {
        // Two firms are entered and the one marked "+" comes second, so a form that simply took
        // the first row would print the wrong party.
        t.exec(QStringLiteral(
            "INSERT INTO FIRMA (FIRMA, ADRESS, TELEPHON, REKVEZIT, BIK, INN, SEL) VALUES "
            "('ИП Другой', 'нигде', '', '', '', '1', ''), "
            "('ООО «Варнок-Трейд»', '170100, г. Тверь, ул. Новоторжская, д. 6', '342719', "
            "'р/с 40702810000000005678 в ОАО «Тверьуниверсалбанк»', '042809789', '6901054321', '+')"));
        // The KPP is attached through the rowid of the marked firm, so it stays with that firm
        // even if the rows above are reordered.
        t.exec(QStringLiteral("INSERT INTO FIRMA_DOP (ID_FIRMA, KPP) SELECT rowid, '695001001' FROM FIRMA WHERE SEL = '+'"));
        t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT) VALUES (1, 'ООО «Вега»')"));
        t.exec(QStringLiteral("INSERT INTO POSTAVS (ID_POSTAVSHIK, POSTAVSHIK, ADRESS, TELEPHONE, REKVEZIT, BIK, INN) "
                              "VALUES (4, 'ЗАО «Химпром-Сбыт»', '603000, г. Нижний Новгород, ул. Рождественская, д. 24', "
                              "'(8312) 33-41-07', 'р/с 40702810142050101234 в Волго-Вятском банке', '042202603', "
                              "'5260011234')"));
        t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, N_FAKTURA, N_NAKLAD, ID_CLIENT, CLIENT) VALUES "
                              "(7, '2003-02-03', 'Ф-101', 'Н-101', 1, 'ООО «Вега»')"));
        t.exec(QStringLiteral("INSERT INTO DOC_PRIH (ID_PRIHOD_DOC, DATE_PRIHOD, N_NAKLAD_PRIHOD, ID_POSTAVSHIK, POSTAVSHIK) "
                              "VALUES (8, '2003-01-14', 'ХС-0017', 4, 'ЗАО «Химпром-Сбыт»')"));
        // Document 3 has lines; document 4 has only this header and serves the "nothing to print"
        // cases. The total of document 3 is the sum of its stored line amounts: 219.83 + 14 +
        // 123347 = 123580.83.
        t.exec(QStringLiteral("INSERT INTO DOC_VOZP (ID_VOZP, DATA_VOZP, N_VOZP, ID_SALE, ID_CLIENT, CLIENT, DOC_SUMMA, "
                              "DOC_NDS, DOC_NALOG, PROVEDEN) VALUES "
                              "(3, '2003-02-07', 'В-17', 7, 1, 'ООО «Вега»', 123580.83, 20596.80, 1234.5, '+'), "
                              "(4, '2003-02-08', 'В-18', 7, 1, 'ООО «Вега»', 0, 0, 0, '')"));
        // Entered out of name order; a fraction of a unit; one line defective.
        t.exec(QStringLiteral("INSERT INTO TOV_VOZP (ID_TOV_VOZP, ID_VOZP, NAME_TOVAR, ED_IZM, PRICE, NDS, KOLVO, SUMMA, KUDA) "
                              "VALUES (31, 3, 'Сахар-песок', 'кг', 17.8, 10, 12.35, 219.83, 'на склад'), "
                              "(32, 3, 'Мыло хозяйственное 72%', 'шт', 5.6, 20, 2.5, 14, 'брак'), "
                              "(33, 3, 'Холодильник «Бирюса-18»', 'шт', 41115.67, 20, 3, 123347, '')"));
        // The header total is computed by the same function the paging test compares against, so
        // the two stay equal when the number of lines changes.
        t.exec(QStringLiteral("INSERT INTO DOC_VOZV (ID_VOZV, DATA_VOZV, N_VOZV, ID_PRIHOD_DOC, ID_POSTAVSHIK, POSTAVSHIK, "
                              "DOC_SUMMA) VALUES (5, '2003-01-20', 'ВП-1', 8, 4, 'ЗАО «Химпром-Сбыт»', %1)")
                   .arg(supplierTotal(), 0, 'f', 2));
        QStringList rows;
        for (int i = 1; i <= supplierLines; ++i)
            rows << QStringLiteral("(5, 'Порошок стиральный «Лотос», партия %1, коробка по 24 пачки по 450 г', 'упак', "
                                   "1234.56, %2, %3)")
                        .arg(i, 2, 10, QLatin1Char('0'))
                        .arg(i)
                        .arg(i * 1234.56, 0, 'f', 2);
        t.exec(QStringLiteral("INSERT INTO TOV_VOZV (ID_VOZV, NAME_TOVAR, ED_IZM, PRICE, KOLVO, SUMMA) VALUES ") + rows.join(u','));
    }

    // Quantities run 1, 2, ... n, so their sum is n(n + 1)/2. For 45 lines that is 1035, and 1035
    // × 1234.56 = 1277769.60.
    static double supplierTotal() { return 1234.56 * supplierLines * (supplierLines + 1) / 2; }

    // Runs the same steps for either kind: make the query, set its key, open it, lay out the
    // pages. The key must be set before open(). The query is destroyed on return, so the tests
    // rely on the document holding everything it needs by itself.
    report::ReportDocument pages(ReturnKind kind, qint64 id)
    {
        std::unique_ptr<Query> q(makeReturnQuery(*t.db, kind));
        q->setParam(returnKey(kind), id);
        q->open();
        return returnPages(kind, *q);
    }
};

// Reads the value printed beside a label: the cell at the label's height, between the label's
// right edge and the page's 200 mm border. A label that isn't found returns a marker naming it,
// while a label with nothing beside it returns an empty string, so the two failures can be told
// apart.
QString rightOf(const report::ReportDocument &doc, const QString &label)
{
    const auto l = find(doc, label);
    if (!l)
        return QStringLiteral("<no label %1>").arg(label);
    const auto c = cellAt(doc, l->y, l->x + l->w, mm(200));
    return c ? flat(*c) : QString();
}

TEST_F(ReturnForms, CustomerReturnPrintsEachStoredLineInItsColumns)
{
    const auto doc = pages(ReturnKind::FromCustomer, 3);
    ASSERT_EQ(doc.pageCount(), 1);
    // The expected names, units, prices and amounts are read back from the table, in the order the
    // form should print them. Only quantity and destination are spelled out below, because their
    // printed form differs from the stored one.
    auto st = t.db->prepare(QStringLiteral("SELECT NAME_TOVAR, ED_IZM, KOLVO, PRICE, SUMMA, KUDA FROM TOV_VOZP "
                                           "WHERE ID_VOZP = 3 ORDER BY NAME_TOVAR"));
    // The lines by name, as the sales waybill orders them, numbered from 1.
    const struct {
        // The third line is stored with an empty KUDA and is still expected to print "на склад".
        // Quantities carry no padding zeros: 2.5 prints as "2,5" and 3 as "3".
        const char *number, *qty, *kuda;
    } expected[] = {{"1", "2,5", "брак"}, {"2", "12,35", "на склад"}, {"3", "3", "на склад"}};
    int row = 0;
    while (st.step()) {
        // Stops the test before a fourth row could read past the end of expected.
        ASSERT_LT(row, 3);
        const auto name = find(doc, st.value(0).toString());
        ASSERT_TRUE(name) << st.value(0).toString();
        // Takes the cell of column c on the row where the name was found. Column 1 is the name
        // itself and is therefore not checked again below.
        auto cell = [&](int c) {
            const auto it = cellAt(doc, name->y, inColumns[size_t(c)], inColumns[size_t(c) + 1]);
            return it ? flat(*it) : QStringLiteral("<empty>");
        };
        const auto &e = expected[row];
        EXPECT_EQ(cell(0), QString::fromLatin1(e.number));
        EXPECT_EQ(cell(2), st.value(1).toString());
        EXPECT_EQ(cell(3), QString::fromUtf8(e.qty));
        EXPECT_EQ(cell(4), QString::number(st.value(3).toDouble(), 'f', 2).replace(u'.', u','));
        EXPECT_EQ(cell(5), QString::number(st.value(4).toDouble(), 'f', 2).replace(u'.', u','));
        EXPECT_EQ(cell(6), QString::fromUtf8(e.kuda));
        ++row;
    }
    // Without this count the loop would also pass if the query returned no rows.
    EXPECT_EQ(row, 3);

    // The header's totals, and the total in words.
    EXPECT_EQ(rightOf(doc, QStringLiteral("Итого:")), num("123580.83"));
    EXPECT_EQ(rightOf(doc, QStringLiteral("НДС:")), num("20596.80"));
    EXPECT_EQ(rightOf(doc, QStringLiteral("Налог с продаж:")), num("1234.50"));
    // The words spell out DOC_SUMMA, 123580.83, alone; the sales tax of 1234.50 is not added to
    // it.
    EXPECT_EQ(rightOf(doc, QStringLiteral("К возврату:")),
              QStringLiteral("сто двадцать три тысячи пятьсот восемьдесят рублей восемьдесят три копейки"));

    // The document, the sales document it returns, and who gives the goods back to whom.
    EXPECT_EQ(rightOf(doc, QStringLiteral("НАКЛАДНАЯ НА ВОЗВРАТ №")), QStringLiteral("В-17"));
    EXPECT_TRUE(flatTexts(doc).contains(shortDate(2003, 2, 7)));
    EXPECT_EQ(rightOf(doc, QStringLiteral("Основание:")),
              QStringLiteral("возврат по накладной № Н-101 от 03.02.2003, счет-фактура № Ф-101"));
    // The goods come back from the client, so the own firm is the receiver here. In a supplier
    // return the two parties change places.
    EXPECT_EQ(rightOf(doc, QStringLiteral("Кому")), QStringLiteral("ООО «Варнок-Трейд»"));
    EXPECT_EQ(rightOf(doc, QStringLiteral("От кого")), QStringLiteral("ООО «Вега»"));
    EXPECT_TRUE(flatTexts(doc).contains(QStringLiteral("Возврат от покупателя")));
}

TEST_F(ReturnForms, SupplierReturnRunsOntoPagesAndNumbersEveryLineOnce)
{
    const auto doc = pages(ReturnKind::ToSupplier, 5);
    ASSERT_GE(doc.pageCount(), 2);
    // Counts how often each line number is printed over all the pages, so both a lost line and one
    // repeated after a page break are noticed.
    std::map<QString, int> numbers;
    double sum = 0;
    for (int p = 0; p < doc.pageCount(); ++p) {
        // Wraps one page as a document of its own so that the search helpers see only that page.
        // The font list has to come along, since items refer to their font by index.
        const report::ReportDocument page{doc.title, doc.fonts, {doc.pages[size_t(p)]}};
        EXPECT_TRUE(find(page, QStringLiteral("Наименование"))) << "page " << p + 1 << " has the column heads";
        for (const PageItem &it : textItems(page)) {
            // Takes text lying wholly inside the first column, except its heading. Any other text
            // there would become an extra key and fail the size check below.
            if (it.x >= outColumns[0] && it.x + it.w <= outColumns[1] && flat(it) != QStringLiteral("№ п/п"))
                ++numbers[flat(it)];
            if (it.x >= outColumns[5] && it.x + it.w <= outColumns[6] && flat(it) != QStringLiteral("Сумма"))
                sum += flat(it).replace(u',', u'.').toDouble();
        }
    }
    // The size is checked before the loop because numbers[...] inserts a zero entry for a key it
    // lacks. Size and counts together prove that the numbers are exactly 1 to 45.
    ASSERT_EQ(int(numbers.size()), supplierLines);
    for (int i = 1; i <= supplierLines; ++i)
        EXPECT_EQ(numbers[QString::number(i)], 1) << i;
    // Half a kopeck of tolerance absorbs the rounding of repeated double additions but still
    // catches an amount that is off by one kopeck.
    EXPECT_NEAR(sum, supplierTotal(), 0.005) << "the lines' amounts add up to the document's";

    // The totals come once, on the last page.
    const report::ReportDocument last{doc.title, doc.fonts, {doc.pages.back()}};
    EXPECT_EQ(rightOf(last, QStringLiteral("Итого:")), num(QString::number(supplierTotal(), 'f', 2).toLatin1().constData()));
    EXPECT_EQ(flatTexts(doc).count(QStringLiteral("Итого:")), 1);
}

TEST_F(ReturnForms, SupplierReturnNamesBothPartiesWithTheirDetails)
{
    const auto doc = pages(ReturnKind::ToSupplier, 5);
    // The supplier has no KPP in the fixture, so its label is plain "ИНН"; the firm has one and
    // gets "ИНН/КПП" with both values joined by a slash.
    EXPECT_EQ(rightOf(doc, QStringLiteral("Кому")),
              QStringLiteral("ЗАО «Химпром-Сбыт», ИНН 5260011234, 603000, г. Нижний Новгород, ул. Рождественская, д. 24, "
                             "тел. (8312) 33-41-07, р/с 40702810142050101234 в Волго-Вятском банке, БИК 042202603"));
    EXPECT_EQ(rightOf(doc, QStringLiteral("От кого")),
              QStringLiteral("ООО «Варнок-Трейд», ИНН/КПП 6901054321/695001001, 170100, г. Тверь, ул. Новоторжская, "
                             "д. 6, тел. 342719, р/с 40702810000000005678 в ОАО «Тверьуниверсалбанк», БИК 042809789"));
    EXPECT_EQ(rightOf(doc, QStringLiteral("Основание:")), QStringLiteral("возврат по приходной накладной № ХС-0017 от 14.01.2003"));
    EXPECT_EQ(rightOf(doc, QStringLiteral("НАКЛАДНАЯ НА ВОЗВРАТ №")), QStringLiteral("ВП-1"));

    // A supplier the book no longer has keeps the name the document took down.
    t.exec(QStringLiteral("DELETE FROM POSTAVS"));
    // The pages are built anew, since the earlier document was laid out before the deletion. Only
    // the name stored in DOC_VOZV is left, with no empty labels or commas where the details stood.
    EXPECT_EQ(rightOf(pages(ReturnKind::ToSupplier, 5), QStringLiteral("Кому")), QStringLiteral("ЗАО «Химпром-Сбыт»"));
}

// Three different routes to zero pages: a header without lines, a key that exists nowhere, and a
// key that exists only among the returns of the other kind.
TEST_F(ReturnForms, DocumentWithoutLinesOrUnknownPrintsNothing)
{
    EXPECT_EQ(pages(ReturnKind::FromCustomer, 4).pageCount(), 0);
    EXPECT_EQ(pages(ReturnKind::FromCustomer, 99).pageCount(), 0);
    EXPECT_EQ(pages(ReturnKind::ToSupplier, 3).pageCount(), 0) << "a customer return's key is no supplier return";
}

// The window's Ctrl+P says there is nothing to print instead of an empty preview.
TEST_F(ReturnForms, TheWindowRefusesToPrintAReturnWithoutLines)
{
    QString said;
    bool previewed = false;
    // The replacement only records that it was called, so no preview opens. It captures a local
    // variable by reference and must not stay installed after this test.
    const JobPreviewer before = setJobPreviewer([&](const report::ReportJob &) { previewed = true; });
    try {
        previewReturnForms(*t.db, ReturnKind::FromCustomer, 4, nullptr);
    } catch (const DataError &e) {
        said = e.message();
    }
    // Reached both after a normal return and after a DataError, because the catch above swallows
    // the latter. If nothing was thrown, said stays empty and the last check fails.
    setJobPreviewer(before);
    EXPECT_FALSE(previewed);
    EXPECT_EQ(said, QStringLiteral("Возврат от покупателя: в документе нет строк, печатать нечего."));
}

TEST_F(ReturnForms, WindowPrintsTheDocumentItIsGiven)
{
    TReturnForm form(*t.db, ReturnKind::FromCustomer, 3);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Возврат от покупателя"));
    EXPECT_EQ(flatTexts(layoutJob(form.job())), flatTexts(pages(ReturnKind::FromCustomer, 3)));
    TReturnForm out(*t.db, ReturnKind::ToSupplier);
    // A window built without a key lays out no pages; setDocument() then makes the next job()
    // print the chosen return.
    EXPECT_EQ(layoutJob(out.job()).pageCount(), 0);
    out.setDocument(5);
    EXPECT_EQ(layoutJob(out.job()).pageCount(), pages(ReturnKind::ToSupplier, 5).pageCount());
}

// The document window offers the waybill, and the expense order once the money went back.
TEST_F(ReturnForms, ADocumentPrintsItsWaybillAndTheOrderOfItsMoney)
{
    t.exec(QStringLiteral("INSERT INTO KASSA (ID_KASSA, DATE_KASSA) VALUES (1, '2003-02-07')"));
    t.exec(QStringLiteral("INSERT INTO IS_KASSA (ID_ISHOD_KASSA, ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) VALUES "
                          "(9, 1, 'ООО «Вега»', 'Возврат товара по документу № В-17 от 07.02.2003', 123580.83)"));
    // This link from the document to the expense row is what adds the cash order to the list.
    // Document 4 has no such link and is expected to offer the waybill only.
    t.exec(QStringLiteral("UPDATE DOC_VOZP SET ID_KASSA = 1, ID_ISHOD_KASSA = 9 WHERE ID_VOZP = 3"));
    // The strings first and second are texts to look for in the first and second form; null means
    // that form isn't laid out. Document 4 has null because its waybill is offered although it has
    // no lines to find.
    const struct {
        ReturnKind kind;
        qint64 doc;
        QStringList titles;
        const char *first, *second;
    } cases[] = {
        {ReturnKind::FromCustomer, 3, {QStringLiteral("Накладная на возврат"), QStringLiteral("Расходный кассовый ордер")},
         "В-17", "Возврат товара по документу № В-17 от 07.02.2003"},
        {ReturnKind::FromCustomer, 4, {QStringLiteral("Накладная на возврат")}, nullptr, nullptr},
        {ReturnKind::ToSupplier, 5, {QStringLiteral("Накладная на возврат")}, "ВП-1", nullptr},
        {ReturnKind::ToSupplier, 3, {}, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.doc);
        const auto forms = returnPrintables(*t.db, c.kind, c.doc);
        QStringList titles;
        for (const auto &f : forms)
            titles << f.title;
        EXPECT_EQ(titles, c.titles);
        for (auto [i, text] : {std::pair{0, c.first}, std::pair{1, c.second}}) {
            // A wrong list of titles does not end the test, as EXPECT_EQ goes on, so the index has
            // to be checked before forms is read.
            if (!text || size_t(i) >= forms.size())
                continue;
            EXPECT_TRUE(flatTexts(layoutJob(forms[size_t(i)].window()->job())).contains(QString::fromUtf8(text)))
                << forms[size_t(i)].title;
        }
    }
}

// Runs the command line against the fixture's database and captures what it prints. The member
// order matters: the streams are built on the strings and io on the streams, and members are
// initialised in order of declaration.
struct ReturnPrintCommand : ReturnForms {
    QString out, err;
    QTextStream outStream{&out}, errStream{&err};
    cli::Output io{outStream, errStream};

    void SetUp() override
    {
        ReturnForms::SetUp();
        // dispatch() is given only arguments and output, so the database is named through the
        // environment. Each test's SetUp replaces the value with its own database.
        qputenv("VARNOK_DB", t.alias().toUtf8());
    }
    QString file(const char *name) const { return t.dir.filePath(QString::fromLatin1(name)); }
    int run(const QStringList &args)
    {
        const int rc = cli::dispatch(args, io);
        // QTextStream buffers its text, so without the flushes the strings could still lack output
        // when the test reads them.
        outStream.flush();
        errStream.flush();
        return rc;
    }
};

TEST_F(ReturnPrintCommand, BothKindsInEveryFormat)
{
    // The supplier case leaves out the page count, which depends on the layout. Its text "партия
    // 45" belongs to the last line, so finding it shows that the output reaches the end of the
    // list.
    const struct {
        const char *form, *doc, *pagesSaid, *line;
    } cases[] = {{"return-in", "3", "Страниц: 1", "Холодильник «Бирюса-18»"},
                 {"return-out", "5", "Страниц: ", "партия 45"}};
    for (const auto &c : cases) {
        // The captured text accumulates over runs; clearing it keeps the page count of one case
        // from satisfying the next.
        out.clear();
        ASSERT_EQ(run({QStringLiteral("print"), QString::fromLatin1(c.form), QStringLiteral("--doc"),
                       QString::fromLatin1(c.doc), QStringLiteral("--pdf"), file("r.pdf"), QStringLiteral("--txt"),
                       file("r.txt"), QStringLiteral("--xlsx"), file("r.xlsx"), QStringLiteral("--csv"), file("r.csv")}),
                  0)
            << c.form << err;
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.pagesSaid))) << out;
        // PDF and XLSX are checked by their opening bytes only ("PK" begins a ZIP archive, which
        // XLSX is); the line's text is looked for in the two plain formats.
        EXPECT_TRUE(readAll(file("r.pdf")).startsWith("%PDF"));
        EXPECT_TRUE(readAll(file("r.xlsx")).startsWith("PK"));
        for (const char *name : {"r.txt", "r.csv"})
            EXPECT_TRUE(QString::fromUtf8(readAll(file(name))).contains(QString::fromUtf8(c.line))) << c.form << name;
    }
    // Both cases write to the same file names, so after the loop the files hold the supplier
    // return, the last one printed.
    const QString csv = QString::fromUtf8(readAll(file("r.csv")));
    EXPECT_TRUE(csv.contains(num("55555.20"))) << "line 45: 45 × 1234.56";

    // The text is what the preview's save of the window writes.
    TReturnForm form(*t.db, ReturnKind::ToSupplier, 5);
    report::PreviewWindow preview(form.job());
    ASSERT_TRUE(preview.saveTo(file("saved.txt"), report::PreviewWindow::SaveFormat::Text));
    EXPECT_EQ(readAll(file("r.txt")), readAll(file("saved.txt")));
}

TEST_F(ReturnPrintCommand, RefusesWhatIsNoReturn)
{
    // The column said holds a fragment the error text must contain: the unknown key, the kind of
    // return, or the key column's name when the argument is not a number or is empty.
    const struct {
        const char *form, *doc;
        const char *said;
    } cases[] = {
        {"return-in", "99", "99"},
        {"return-out", "3", "Возврат поставщику"},
        {"return-in", "x", "ID_VOZP"},
        {"return-out", "", "ID_VOZV"},
        {"return-in", "4", "Возврат от покупателя: в документе нет строк, печатать нечего."},
    };
    for (const auto &c : cases) {
        err.clear();
        EXPECT_EQ(run({QStringLiteral("print"), QString::fromLatin1(c.form), QStringLiteral("--doc"),
                       QString::fromLatin1(c.doc), QStringLiteral("--txt"), file("bad.txt")}),
                  2)
            << c.form << c.doc;
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.said))) << err;
        // A refused run must leave no file behind. All the cases share this name, so a file
        // written by one would fail the later ones as well.
        EXPECT_FALSE(QFile::exists(file("bad.txt")));
    }
}

} // namespace
} // namespace varnok::testing
