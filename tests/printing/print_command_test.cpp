/*
 * Runs the print command inside the test process and checks the files it writes, its exit code and
 * its messages. The fixture fills a temporary database, names it in VARNOK_DB and passes arguments
 * to cli::dispatch with both output streams caught in strings, which have to be flushed before
 * they are read. For the invoice and the cash page the same data then goes through the form and
 * its preview window, and the two sets of files are compared. The forms are built without
 * arguments, so the global module pointers are set before them and cleared before the local
 * modules go away. Refused requests have to return 2, explain themselves and leave no file.
 */
#include "CheckFaktForm.h"
#include "Cli.h"
#include "Dat_mod1.h"
#include "FormsFixture.h"
#include "KassaRepForm.h"
#include "PrihodKassaForm.h"
#include "PrintMod.h"
#include "PrintCommand.h"
#include "RashodKassaForm.h"
#include "ReportPreview.h"

#include <QFile>
#include <QRegularExpression>

namespace varnok::testing {
namespace {

// A file that cannot be opened reads as empty, so a comparison of two files needs a check of their
// content or of the save's result beside it.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A PDF without the moment it was written, the one thing two saves of one report differ in.
QByteArray timeless(QByteArray pdf)
{
    // Matches from the key to the first closing parenthesis, so a stamp such as /CreationDate
    // (D:20030218120000+03'00') goes whole, whatever its time zone part.
    static const QRegularExpression stamp(QStringLiteral("/CreationDate \\(D:[^)]*\\)"));
    // Latin-1 maps every byte to one character and back, so the PDF's binary streams survive the
    // round trip; UTF-8 would alter bytes that are not valid text.
    return QString::fromLatin1(pdf).remove(stamp).toLatin1();
}

// The order of the members matters: the streams point at the strings and io is built from the
// streams, and members are constructed in the order they are declared.
struct PrintCommand : ::testing::Test {
    TempDatabase t;
    QString out;
    QString err;
    QTextStream outStream{&out}, errStream{&err};
    cli::Output io{outStream, errStream};

    void SetUp() override
    {
        // The variable belongs to the whole process, so every test sets it anew to its own
        // database.
        qputenv("VARNOK_DB", t.alias().toUtf8());
        t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT) VALUES (1, 'ООО «Покупатель»')"));
        t.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, SEL) VALUES ('ЗАО «Продавец»', '+')"));
        t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, N_FAKTURA, N_NAKLAD, N_ORDER, ID_CLIENT, "
                              "DOC_SUMMA) VALUES (7, '2003-02-18', 'Ф-1', 'Н-1', 'О-1', 1, 100)"));
        // The net amount 80 over 4 gives a unit price of 20, while PRICE is 25 and 100 / 4 is 25
        // as well, so the invoice test can tell which figures the form divides.
        t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, NAME_TOVAR, KOLVO_TOVAR, PRICE, SUMMA, ALL_SUMMA) "
                              "VALUES (7, 'Сахар', 4, 25, 100, 80)"));
        t.exec(QStringLiteral("INSERT INTO KASSA (ID_KASSA, DATE_KASSA, VHOD_OSTATOK) VALUES (1, '2003-02-18', 5)"));
        t.exec(QStringLiteral("INSERT INTO VH_KASSA (ID_KASSA, OT_KOGO, VHOD_SUMMA) VALUES (1, 'Петров', 10)"));
    }
    QString file(const char *name) const { return t.dir.filePath(QString::fromLatin1(name)); }
    int run(const QStringList &args) { return cli::dispatch(args, io); }
};

// The preview's save of the invoice, as the main window's "Промотр" would show it.
TEST_F(PrintCommand, InvoiceFilesEqualWhatThePreviewSaves)
{
    ASSERT_EQ(run({QStringLiteral("print"), QStringLiteral("invoice"), QStringLiteral("--doc"), QStringLiteral("7"),
                   QStringLiteral("--pdf"), file("cli.pdf"), QStringLiteral("--txt"), file("cli.txt")}),
              0)
        << err;

    TDataModule2 dm(*t.db);
    // Set before the form is built, since TCheckFaktForm is given no module and has just this
    // pointer to find it by.
    DataModule2 = &dm;
    dm.ReportQry->close();
    dm.ReportQry->open(); // DocSr stands on the one document
    TCheckFaktForm form;
    report::PreviewWindow preview(form.job());
    ASSERT_TRUE(preview.saveTo(file("saved.pdf"), report::PreviewWindow::SaveFormat::Pdf));
    ASSERT_TRUE(preview.saveTo(file("saved.txt"), report::PreviewWindow::SaveFormat::Text));
    DataModule2 = nullptr;

    const QByteArray txt = readAll(file("cli.txt"));
    EXPECT_TRUE(QString::fromUtf8(txt).contains(QStringLiteral("Счет  - фактура №  Ф-1")));
    EXPECT_TRUE(QString::fromUtf8(txt).contains(num("20.00"))) << "unit price 80 / 4";
    // The text has to match byte for byte; only the PDF needs its time of writing taken out first.
    EXPECT_EQ(txt, readAll(file("saved.txt")));
    const QByteArray pdf = readAll(file("cli.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(timeless(pdf), timeless(readAll(file("saved.pdf"))));
}

TEST_F(PrintCommand, CashPageFilesEqualWhatThePreviewSaves)
{
    ASSERT_EQ(run({QStringLiteral("print"), QStringLiteral("cash"), QStringLiteral("--date"),
                   QStringLiteral("18.02.2003"), QStringLiteral("--txt"), file("cli.txt")}),
              0)
        << err;
    // Only --txt was asked for, so no PDF may appear beside it.
    EXPECT_FALSE(QFile::exists(file("cli.pdf")));

    TDataModule3 dm(*t.db);
    DataModule3 = &dm;
    TPrihodKassaForm prihod;
    TRashodKassaForm rashod;
    TKassaRepForm kassa;
    // Both order forms are made known through their globals before kassa.job() is asked for the
    // page.
    PrihodKassaForm = &prihod;
    RashodKassaForm = &rashod;
    dm.RepPrihQry->close();
    dm.RepRashQry->close();
    dm.RepPrihQry->open();
    dm.RepRashQry->open();
    report::PreviewWindow preview(kassa.job());
    ASSERT_TRUE(preview.saveTo(file("saved.txt"), report::PreviewWindow::SaveFormat::Text));
    PrihodKassaForm = nullptr;
    RashodKassaForm = nullptr;
    DataModule3 = nullptr;

    const QByteArray txt = readAll(file("cli.txt"));
    EXPECT_TRUE(QString::fromUtf8(txt).contains(QStringLiteral("Петров")));
    EXPECT_EQ(txt, readAll(file("saved.txt")));
}

TEST_F(PrintCommand, UnknownDocumentOrDateIsRefusedWithoutAFile)
{
    EXPECT_EQ(run({QStringLiteral("print"), QStringLiteral("waybill"), QStringLiteral("--doc"), QStringLiteral("99"),
                   QStringLiteral("--pdf"), file("w.pdf"), QStringLiteral("--txt"), file("w.txt")}),
              2);
    errStream.flush();
    // The message has to name the number that was not found, not merely report a failure.
    EXPECT_TRUE(err.contains(QStringLiteral("99"))) << err;
    EXPECT_FALSE(QFile::exists(file("w.txt")));
    EXPECT_FALSE(QFile::exists(file("w.pdf")));

    // Emptied so that the first refusal's message cannot satisfy the check on the second.
    err.clear();
    EXPECT_EQ(run({QStringLiteral("print"), QStringLiteral("cash"), QStringLiteral("--date"),
                   QStringLiteral("01.01.1999"), QStringLiteral("--txt"), file("c.txt")}),
              2);
    errStream.flush();
    EXPECT_TRUE(err.contains(QStringLiteral("01.01.1999"))) << err;
    EXPECT_FALSE(QFile::exists(file("c.txt")));
}

// The УПД in every format, the status as asked; its window's save gives the same pages.
TEST_F(PrintCommand, UpdInEveryFormatAndStatus)
{
    // Both passes write to the same four names, so the files are read back within the pass that
    // made them.
    for (const char *status : {"1", "2"}) {
        ASSERT_EQ(run({QStringLiteral("print"), QStringLiteral("upd"), QStringLiteral("--doc"), QStringLiteral("7"),
                       QStringLiteral("--status"), QString::fromLatin1(status), QStringLiteral("--pdf"), file("u.pdf"),
                       QStringLiteral("--txt"), file("u.txt"), QStringLiteral("--xlsx"), file("u.xlsx"),
                       QStringLiteral("--csv"), file("u.csv")}),
                  0)
            << err;
        EXPECT_TRUE(readAll(file("u.pdf")).startsWith("%PDF"));
        // An xlsx file is a ZIP archive, and those start with the letters PK.
        EXPECT_TRUE(readAll(file("u.xlsx")).startsWith("PK"));
        const QString txt = QString::fromUtf8(readAll(file("u.txt")));
        const QString csv = QString::fromUtf8(readAll(file("u.csv")));
        for (const QString &text : {txt, csv}) {
            EXPECT_TRUE(text.contains(QStringLiteral("Универсальный передаточный документ")));
            EXPECT_TRUE(text.contains(QStringLiteral("Сахар")));
            EXPECT_TRUE(text.contains(num("100.00"))) << "the line's amount with taxes";
        }
        // Without a rate the line bears no VAT; status 2 leaves the rate out altogether.
        EXPECT_EQ(txt.contains(QStringLiteral("без НДС")), QLatin1String(status) == QLatin1String("1")) << status;
    }
}

TEST_F(PrintCommand, RefusesBadArguments)
{
    // In order: no form, no output file, a document number that is not a number, an unknown form,
    // a date the calendar lacks, an option without its value, a status other than 1 or 2, and a
    // status given to a form other than upd. Those that name an output all name a.txt, so one
    // check after the loop covers them.
    const QStringList bad[] = {
        {QStringLiteral("print")},
        {QStringLiteral("print"), QStringLiteral("invoice"), QStringLiteral("--doc"), QStringLiteral("7")},
        {QStringLiteral("print"), QStringLiteral("invoice"), QStringLiteral("--doc"), QStringLiteral("x"),
         QStringLiteral("--txt"), file("a.txt")},
        {QStringLiteral("print"), QStringLiteral("receipt"), QStringLiteral("--doc"), QStringLiteral("7"),
         QStringLiteral("--txt"), file("a.txt")},
        {QStringLiteral("print"), QStringLiteral("cash"), QStringLiteral("--date"), QStringLiteral("31.02.2003"),
         QStringLiteral("--txt"), file("a.txt")},
        {QStringLiteral("print"), QStringLiteral("order"), QStringLiteral("--doc")},
        {QStringLiteral("print"), QStringLiteral("upd"), QStringLiteral("--doc"), QStringLiteral("7"),
         QStringLiteral("--status"), QStringLiteral("3"), QStringLiteral("--txt"), file("a.txt")},
        {QStringLiteral("print"), QStringLiteral("invoice"), QStringLiteral("--doc"), QStringLiteral("7"),
         QStringLiteral("--status"), QStringLiteral("2"), QStringLiteral("--txt"), file("a.txt")},
    };
    for (const QStringList &args : bad) {
        err.clear();
        EXPECT_EQ(run(args), 2) << args;
        outStream.flush();
        errStream.flush();
        EXPECT_FALSE(err.isEmpty()) << args;
    }
    EXPECT_FALSE(QFile::exists(file("a.txt")));
}

} // namespace
} // namespace varnok::testing
