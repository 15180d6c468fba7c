// The expense cash order of a money-out entry: every figure and name it prints is the stored
// one, in the cell of the form it belongs to.
#include "Cli.h"
#include "ExpenseOrderForm.h"
#include "FormsFixture.h"
#include "Query.h"
#include "ReportPreview.h"

#include <QFile>
#include <memory>

namespace varnok::testing {
namespace {

// Gives the file's raw bytes, or an empty array when it can't be opened, so a missing output fails
// the startsWith and contains checks of its callers instead of stopping the test.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One stored entry with what its order must show. The amount goes into the SQL unquoted, so it has
// to be a valid numeric literal; the figure is written with a point and goes through num() before
// it is compared.
struct Entry {
    int id;
    const char *komu, *basis, *amount;
    const char *figure; // as the table's amount cell prints it
    const char *words;  // the amount in words, on the "Сумма" and "Получил" lines
};

// Amounts from kopecks to six digits; the second day's entry on another cash day.
const Entry entries[] = {
    {11, "Соколов А. В.", "На хозяйственные нужды", "500", "500.00", "Пятьсот рублей"},
    {12, "Константинопольский Александр Владимирович",
     "Возврат по документу № В-17 от 18.02.2003", "123456.78", "123456.78",
     "Сто двадцать три тысячи четыреста пятьдесят шесть рублей семьдесят восемь копеек"},
    {13, "ОСБ № 8607", "Сдача выручки в банк", "987654.01", "987654.01",
     "Девятьсот восемьдесят семь тысяч шестьсот пятьдесят четыре рубля одна копейка"},
    {14, "Почта России", "", "0.5", "0.50", "Ноль рублей пятьдесят копеек"},
};

// Each test gets its own fixture object and TempDatabase, so the updates a test makes to firms,
// entries and returns don't reach the next one.
struct ExpenseOrder : ::testing::Test {
    TempDatabase t;

    void SetUp() override
    {
        // The unmarked firm goes in first on purpose: a query that ignored SEL would probably pick
        // it up, and the test with two marked firms expects this one to win.
        t.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, KOD_OKPO, DIREKTOR, BUHGALTER, SEL) VALUES "
                              "('ИП Другой', '1', 'Не тот', 'Не та', ''), "
                              "('ООО «Варнок-Трейд»', '48765123', 'Соколов Андрей Викторович', "
                              "'Белова Татьяна Петровна', '+')"));
        // Runs after the firms are in, because it looks up the rowid of the marked one; with no
        // marked row the SELECT would insert nothing.
        t.exec(QStringLiteral("INSERT INTO FIRMA_DOP (ID_FIRMA, DOLZHNOST) SELECT rowid, 'Генеральный директор' "
                              "FROM FIRMA WHERE SEL = '+'"));
        t.exec(QStringLiteral("INSERT INTO KASSA (ID_KASSA, DATE_KASSA) VALUES (1, '2003-02-18'), (2, '2003-02-19')"));
        // Entry 13 goes on cash day 2 and the others on day 1. The texts are pasted between single
        // quotes, so none may hold a quote itself. The last arg() fills its three places in one
        // pass, so a percent sign in a name or basis would not be taken for a place marker.
        for (const Entry &e : entries)
            t.exec(QStringLiteral("INSERT INTO IS_KASSA (ID_ISHOD_KASSA, ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) "
                                  "VALUES (%1, %2, '%3', '%4', %5)")
                       .arg(e.id)
                       .arg(e.id == 13 ? 2 : 1)
                       .arg(QString::fromUtf8(e.komu), QString::fromUtf8(e.basis), QString::fromLatin1(e.amount)));
    }

    // Builds and opens a new query on every call, so a test can change rows and call it again to
    // see the change. The query is gone once this returns, so the document has to hold its own
    // texts.
    report::ReportDocument pages(qint64 id)
    {
        std::unique_ptr<Query> q(makeExpenseOrderQuery(*t.db));
        q->setParam(QStringLiteral("ID_ISHOD_KASSA"), id);
        q->open();
        return expenseOrderPages(*q);
    }
};

// The text printed right of a label on the label's row, or under a caption's column.
QString rightOf(const report::ReportDocument &doc, const QString &label)
{
    const auto l = find(doc, label);
    // A missing label gives a marker text, not an empty string; otherwise a test that expects
    // nothing beside a label would also pass when the label itself is gone.
    if (!l)
        return QStringLiteral("<no label %1>").arg(label);
    // Searches from the label's right edge to 200 mm across the page, and takes the first text
    // whose top is within half a millimetre of the label's. An empty cell comes back as a null
    // QString, which compares equal to "", as entry 14's empty basis needs.
    const auto c = cellAt(doc, l->y, l->x + l->w, mm(200));
    return c ? flat(*c) : QString();
}

TEST_F(ExpenseOrder, EveryEntryPrintsItsOwnFiguresAndNames)
{
    for (const Entry &e : entries) {
        // Adds the entry's id to any failure below, since the same checks run for all the entries.
        SCOPED_TRACE(e.id);
        const auto doc = pages(e.id);
        ASSERT_EQ(doc.pageCount(), 1);
        EXPECT_EQ(rightOf(doc, QStringLiteral("Выдать")), QString::fromUtf8(e.komu));
        EXPECT_EQ(rightOf(doc, QStringLiteral("Основание:")), QString::fromUtf8(e.basis));
        const QString words = QString::fromUtf8(e.words).simplified();
        EXPECT_EQ(rightOf(doc, QStringLiteral("Сумма")), words);
        EXPECT_EQ(rightOf(doc, QStringLiteral("Получил")), words);

        // The amount sits in its column of the table, under its title.
        const auto title = find(doc, QStringLiteral("Сумма, руб. коп."));
        ASSERT_TRUE(title);
        const auto titleCell = find(doc, QStringLiteral("Кредит"));
        ASSERT_TRUE(titleCell);
        // The position checks run only on texts that match the figure, so without this flag an
        // order that left the amount out would pass.
        bool amount = false;
        for (const PageItem &it : textItems(doc))
            if (flat(it) == num(e.figure)) {
                amount = true;
                EXPECT_GE(it.x, title->x - mm(1));
                EXPECT_LE(it.x + it.w, title->x + title->w + mm(1));
                EXPECT_GT(it.y, title->y);
            }
        EXPECT_TRUE(amount) << flatTexts(doc);

        // The number and the date under their cells, the date the entry's cash day's.
        const auto number = find(doc, QStringLiteral("Номер документа"));
        ASSERT_TRUE(number);
        // The number's row is expected 7.5 mm below the top of its title. cellAt allows less than
        // 0.5 mm either way, so a top between 7 and 8 mm down is found; the column is widened by 1
        // mm on both sides.
        const auto cells = cellAt(doc, number->y + mm(7.5), number->x - mm(1), number->x + number->w + mm(1));
        ASSERT_TRUE(cells);
        EXPECT_EQ(flat(*cells), QString::number(e.id));
        EXPECT_TRUE(flatTexts(doc).contains(e.id == 13 ? shortDate(2003, 2, 19) : shortDate(2003, 2, 18)));
    }
}

// The money of a customer return goes to the buyer's person, on the document the client card
// names; an entry of the book alone names whom it says.
TEST_F(ExpenseOrder, ReturnsMoneyNamesTheBuyersPersonAndDocument)
{
    t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT, MAN, DOCUMENT) VALUES "
                          "(1, 'ООО «Вега»', 'Петров Иван Сергеевич', 'Доверенность № 15 от 10.01.03')"));
    // The entry is written before the return points at it: then it is the return's and stays as it is.
    t.exec(QStringLiteral("UPDATE IS_KASSA SET KOMU = 'ООО «Вега»' WHERE ID_ISHOD_KASSA = 12"));
    // ID_ISHOD_KASSA is what ties the return to entry 12, and ID_CLIENT leads on to the card that
    // holds the person and the document.
    t.exec(QStringLiteral("INSERT INTO DOC_VOZP (ID_VOZP, DATA_VOZP, N_VOZP, ID_CLIENT, CLIENT, ID_ISHOD_KASSA) "
                          "VALUES (5, '2003-02-18', 'В-17', 1, 'ООО «Вега»', 12)"));
    auto doc = pages(12);
    EXPECT_EQ(rightOf(doc, QStringLiteral("Выдать")), QStringLiteral("ООО «Вега», Петров Иван Сергеевич"));
    EXPECT_EQ(rightOf(doc, QStringLiteral("По")), QStringLiteral("Доверенность № 15 от 10.01.03"));
    EXPECT_EQ(rightOf(doc, QStringLiteral("Основание:")), QStringLiteral("Возврат по документу № В-17 от 18.02.2003"));

    // Entry 11 has no return pointing at it, so the client card must not reach its order: the
    // stored name prints alone and the document line stays blank, though its label is still there.
    doc = pages(11);
    EXPECT_EQ(rightOf(doc, QStringLiteral("Выдать")), QStringLiteral("Соколов А. В."));
    EXPECT_EQ(rightOf(doc, QStringLiteral("По")), QString());
}

// The cash book keeps fifty letters of whom it paid: a return's order names the buyer as the
// client card has them, wrapping, unless the cashier wrote another name in the entry.
TEST_F(ExpenseOrder, ReturnsMoneyNamesTheBuyerInFull)
{
    // Cut to fifty characters this becomes "Общество с ограниченной ответственностью «Торгово-",
    // which is what both the entry and the return store below. Only the client card holds the
    // whole name.
    const QString name = QStringLiteral("Общество с ограниченной ответственностью «Торгово-промышленная компания "
                                        "„Северо-Западный продовольственный альянс“»");
    t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT) VALUES (1, '%1')").arg(name));
    // The entry is written before the return points at it: a return's entry is not changed after.
    t.exec(QStringLiteral("UPDATE IS_KASSA SET KOMU = '%1' WHERE ID_ISHOD_KASSA = 12").arg(name.left(50)));
    t.exec(QStringLiteral("INSERT INTO DOC_VOZP (ID_VOZP, DATA_VOZP, N_VOZP, ID_CLIENT, CLIENT, ID_ISHOD_KASSA) "
                          "VALUES (5, '2003-02-18', 'В-17', 1, '%1', 12)").arg(name.left(50)));
    auto doc = pages(12);
    // The card has no person filled in, so the full name must print with no comma or person after
    // it.
    EXPECT_EQ(rightOf(doc, QStringLiteral("Выдать")), name);
    // The link is taken off while the entry's name is changed and put back afterwards, because an
    // entry that a return points at can't be edited. The new name is not the card's name cut
    // short, so the order must print it as the cashier wrote it.
    t.exec(QStringLiteral("UPDATE DOC_VOZP SET ID_ISHOD_KASSA = NULL WHERE ID_VOZP = 5"));
    t.exec(QStringLiteral("UPDATE IS_KASSA SET KOMU = 'Петров И. С.' WHERE ID_ISHOD_KASSA = 12"));
    t.exec(QStringLiteral("UPDATE DOC_VOZP SET ID_ISHOD_KASSA = 12 WHERE ID_VOZP = 5"));
    doc = pages(12);
    EXPECT_EQ(rightOf(doc, QStringLiteral("Выдать")), QStringLiteral("Петров И. С."));
}

TEST_F(ExpenseOrder, FirmMarkedForPrintingSignsWithItsPeople)
{
    const auto doc = pages(12);
    const QStringList texts = flatTexts(doc);
    EXPECT_TRUE(texts.contains(QStringLiteral("РАСХОДНЫЙ КАССОВЫЙ ОРДЕР")));
    EXPECT_TRUE(texts.contains(QStringLiteral("0310002"))) << "the form's ОКУД code";
    EXPECT_TRUE(texts.contains(QStringLiteral("48765123"))) << "the firm's ОКПО";
    EXPECT_TRUE(texts.contains(QStringLiteral("ООО «Варнок-Трейд»")));
    EXPECT_FALSE(texts.contains(QStringLiteral("ИП Другой")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Не тот")));

    // Each name is on its signature line: the head right of his position, the accountant below.
    const auto head = find(doc, QStringLiteral("Руководитель организации"));
    const auto accountant = find(doc, QStringLiteral("Главный бухгалтер"));
    // The optionals are checked before they are dereferenced below, so a missing caption ends the
    // test with a failure instead of undefined behaviour.
    ASSERT_TRUE(head && accountant);
    const auto position = find(doc, QStringLiteral("Генеральный директор"));
    const auto director = find(doc, QStringLiteral("Соколов Андрей Викторович"));
    const auto buh = find(doc, QStringLiteral("Белова Татьяна Петровна"));
    ASSERT_TRUE(position && director && buh);
    // The rows are compared exactly, without a tolerance: the head's caption, position and name
    // must share one top, and the two people's names must start at the same column.
    EXPECT_EQ(position->y, head->y);
    EXPECT_EQ(director->y, head->y);
    EXPECT_GT(director->x, position->x + position->w);
    EXPECT_EQ(buh->y, accountant->y);
    EXPECT_EQ(buh->x, director->x);
    for (const char *caption : {"должность", "подпись", "расшифровка подписи", "сумма прописью", "Выдал кассир",
                                "наименование, номер, дата и место выдачи документа, удостоверяющего личность получателя"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(caption))) << caption;
}

TEST_F(ExpenseOrder, WithoutAMarkedFirmTheOrderStillPrintsOnce)
{
    // The firm only fills in its own cells. With none marked the entry must still give its page,
    // so the lack of a firm may not drop the entry's row.
    t.exec(QStringLiteral("UPDATE FIRMA SET SEL = ''"));
    auto doc = pages(11);
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_FALSE(flatTexts(doc).contains(QStringLiteral("ООО «Варнок-Трейд»")));
    EXPECT_EQ(rightOf(doc, QStringLiteral("Выдать")), QStringLiteral("Соколов А. В."));

    // Now both firms match, which must not double the order. The one inserted first in SetUp is
    // the one that prints.
    t.exec(QStringLiteral("UPDATE FIRMA SET SEL = '+'"));
    doc = pages(11);
    ASSERT_EQ(doc.pageCount(), 1) << "two marked firms: one order, with the first";
    EXPECT_TRUE(flatTexts(doc).contains(QStringLiteral("ИП Другой")));
}

TEST_F(ExpenseOrder, NoEntryNoPage)
{
    EXPECT_EQ(pages(99).pageCount(), 0);
    // SetUp creates cash days 1 and 2 only, so day 77 leads nowhere and there is no date for the
    // order to print.
    t.exec(QStringLiteral("INSERT INTO IS_KASSA (ID_ISHOD_KASSA, ID_KASSA, KOMU, ISHOD_SUMMA) VALUES (15, 77, 'x', 1)"));
    EXPECT_EQ(pages(15).pageCount(), 0) << "an entry without its cash day";
}

TEST_F(ExpenseOrder, LongBasisWrapsAndPushesTheLinesBelow)
{
    const QString basis = QStringLiteral("Возврат по документу № В-2003/000117 от 18.02.2003 за товар, возвращённый "
                                         "покупателем как не соответствующий договору поставки № 17/2003 от 09.01.2003");
    t.exec(QStringLiteral("UPDATE IS_KASSA SET ISHOD_ZA_CHTO = '%1' WHERE ID_ISHOD_KASSA = 12").arg(basis));
    const auto doc = pages(12);
    const auto label = find(doc, QStringLiteral("Основание:"));
    ASSERT_TRUE(label);
    // Looks along the label's exact row for a text further right, with no right-hand limit, and
    // keeps the last one found. The whole item is needed here, not just its text, for its line
    // count and its height.
    std::optional<PageItem> text;
    for (const PageItem &it : textItems(doc))
        if (it.y == label->y && it.x > label->x)
            text = it;
    ASSERT_TRUE(text);
    EXPECT_EQ(flat(*text), basis);
    EXPECT_GE(text->lines().size(), 2);
    const auto sum = find(doc, QStringLiteral("Сумма"));
    ASSERT_TRUE(sum);
    // Compares with the bottom edge of the wrapped text, so the test holds however many lines the
    // basis takes and fails if the two boxes overlap.
    EXPECT_GE(sum->y, text->y + text->h) << "the amount's line moved down under the basis";
}

TEST_F(ExpenseOrder, WindowPrintsTheEntryItIsGiven)
{
    TExpenseOrderForm form(*t.db, 13);
    // The window and the query built by hand must give the same texts in the same order, so what
    // pages() proves in the other tests holds for the window too.
    EXPECT_EQ(flatTexts(layoutJob(form.job())), flatTexts(pages(13)));
    // The same window is pointed at another entry, and the next job() must follow it rather than
    // repeat entry 13.
    form.setEntry(12);
    EXPECT_TRUE(flatTexts(layoutJob(form.job())).contains(QStringLiteral("Константинопольский Александр Владимирович")));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Расходный кассовый ордер"));
}

// Runs the command line in this process against the fixture's database and catches what it prints
// in two strings.
struct ExpenseOrderCommand : ExpenseOrder {
    QString out, err;
    // Members are initialised in the order they are declared: the streams point at the strings and
    // io takes the streams, so these three lines must keep their order.
    QTextStream outStream{&out}, errStream{&err};
    cli::Output io{outStream, errStream};

    void SetUp() override
    {
        ExpenseOrder::SetUp();
        // The arguments the tests pass name no database, so the command is told through the
        // environment. The variable belongs to the whole process and is set again for each test,
        // since each has a database of its own.
        qputenv("VARNOK_DB", t.alias().toUtf8());
    }
    QString file(const char *name) const { return t.dir.filePath(QString::fromLatin1(name)); }
    // Returns the command's exit code. The streams are flushed first so that out and err are
    // complete when the test reads them; both keep growing from one run to the next.
    int run(const QStringList &args)
    {
        const int rc = cli::dispatch(args, io);
        outStream.flush();
        errStream.flush();
        return rc;
    }
};

TEST_F(ExpenseOrderCommand, EveryFormatHoldsTheEntrysFigures)
{
    ASSERT_EQ(run({QStringLiteral("print"), QStringLiteral("expense-order"), QStringLiteral("--doc"), QStringLiteral("12"),
                   QStringLiteral("--pdf"), file("o.pdf"), QStringLiteral("--txt"), file("o.txt"),
                   QStringLiteral("--xlsx"), file("o.xlsx"), QStringLiteral("--csv"), file("o.csv")}),
              0)
        << err;
    EXPECT_TRUE(out.contains(QStringLiteral("Страниц: 1"))) << out;
    // The PDF and the workbook are checked only by their opening bytes, a workbook being a ZIP
    // archive that starts with PK. The entry's texts are looked for in the two plain formats.
    EXPECT_TRUE(readAll(file("o.pdf")).startsWith("%PDF"));
    EXPECT_TRUE(readAll(file("o.xlsx")).startsWith("PK"));
    for (const char *name : {"o.txt", "o.csv"}) {
        const QString text = QString::fromUtf8(readAll(file(name)));
        for (const QString &expected :
             {QStringLiteral("Константинопольский Александр Владимирович"), num("123456.78"),
              QStringLiteral("Возврат по документу № В-17 от 18.02.2003"), QStringLiteral("Белова Татьяна Петровна")})
            EXPECT_TRUE(text.contains(expected)) << name << ": " << expected;
    }

    // The text file is what the preview's save of the window writes.
    TExpenseOrderForm form(*t.db, 12);
    // Goes the other way round, from window to preview to file, for the same entry. The comparison
    // is byte for byte, so encoding and line ends have to agree as well.
    report::PreviewWindow preview(form.job());
    ASSERT_TRUE(preview.saveTo(file("saved.txt"), report::PreviewWindow::SaveFormat::Text));
    EXPECT_EQ(readAll(file("o.txt")), readAll(file("saved.txt")));
}

TEST_F(ExpenseOrderCommand, RefusesWhatIsNoEntry)
{
    // In turn: a number with no entry behind it, a value that is no number, a date in place of an
    // entry, and a good entry with an option this form doesn't take. Each must end with code 2 and
    // an error holding the given fragment.
    const struct {
        QStringList args;
        int rc;
        const char *said;
    } cases[] = {
        {{QStringLiteral("--doc"), QStringLiteral("99")}, 2, "99"},
        {{QStringLiteral("--doc"), QStringLiteral("x")}, 2, "ID_ISHOD_KASSA"},
        {{QStringLiteral("--date"), QStringLiteral("18.02.2003")}, 2, "ID_ISHOD_KASSA"},
        {{QStringLiteral("--doc"), QStringLiteral("12"), QStringLiteral("--status"), QStringLiteral("2")}, 2, "upd"},
    };
    for (const auto &c : cases) {
        // run() adds to err, so the text of the case before must go: the second and third cases
        // look for the same fragment, and the third would otherwise pass on the second's message.
        err.clear();
        QStringList args{QStringLiteral("print"), QStringLiteral("expense-order")};
        args << c.args << QStringLiteral("--txt") << file("bad.txt");
        EXPECT_EQ(run(args), c.rc) << c.args;
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.said))) << c.args << err;
        // A refused command must not leave a file behind. The cases share one file name, so a file
        // written by one would fail the later ones too.
        EXPECT_FALSE(QFile::exists(file("bad.txt"))) << c.args;
    }
}

} // namespace
} // namespace varnok::testing
