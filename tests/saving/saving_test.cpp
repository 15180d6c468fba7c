// Every file the program writes, written onto a disk with no room left: the save fails, says
// so in Russian, leaves the previous file as it was and no temporary beside it; once there is
// room again the same save succeeds. The disk is a small tmpfs of the test's own.
#include "CliRun.h"
#include "CsvWriter.h"
#include "Database.h"
#include "DatabaseBackup.h"
#include "DiskFaults.h"
#include "QtPrint.h"
#include "ReportFile.h"
#include "ReportRender.h"
#include "ReportRunner.h"
#include "ReportTable.h"
#include "SafeFile.h"
#include "Schema.h"
#include "TempDatabase.h"
#include "XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace varnok::testing {
namespace {

// Runs saves against a small disk that can be filled, freed or made read-only, and checks the
// result, the message and the names left behind. The fixture sets up sample books away from that
// disk and points the program at them through an environment variable. A filler file takes up the
// free space, and removing it gives the room back. One test drives a table of closures with a
// common signature through the same fail-then-succeed loop; the others cover an abandoned write, a
// backup and a restore.
const QString noRoom = QStringLiteral("На диске нет места");

// A file that cannot be opened reads the same as an empty one, so comparing with non-empty bytes
// also catches a file that has gone missing.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT macros need a void function and return from this helper alone; the calling test
// carries on after a failure here.
void writeAll(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Takes every byte the disk has left.
void fill(const QString &folder)
{
    // The file outlives this function, so the space stays taken until a test removes "filler" by
    // name.
    QFile filler(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'z');
    // QFile buffers writes, so write() alone can report a full count for bytes the disk has not
    // accepted; flush() brings the refusal out.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // The last bytes of a block tmpfs would still have taken.
    while (filler.write("z", 1) == 1 && filler.flush()) {
    }
}

// The sample books in a folder of their own, and a small disk beside them.
struct FullDisk : ::testing::Test {
    // Declared before the disk because members are destroyed in reverse order: the SmallDisk built
    // on this path goes before the directory does.
    QTemporaryDir tmp;
    std::unique_ptr<SmallDisk> disk;
    // Read as the output of the latest run, so checks on them belong before the next call to
    // run().
    QString out, err;

    // The books sit apart from disk->path(), so filling the small disk starves the file being
    // saved and not the data it is made from.
    QString folder() const { return tmp.path() + QStringLiteral("/db"); }
    // Dereferences disk, so it can be used only once SetUp has created it.
    QString onDisk(const QString &name) const { return disk->path() + QLatin1Char('/') + name; }
    int run(const QStringList &args) { return runCli(args, out, err); }

    void SetUp() override
    {
        if (onServer())
            GTEST_SKIP() << "files on the local disk; the server's books are not the subject";
        disk = std::make_unique<SmallDisk>(tmp.path(), 2 << 20);
        if (!disk->mounted())
            GTEST_SKIP() << "a small disk of its own cannot be mounted here (it takes root)";
        // Must precede init: neither the commands nor the Database objects in these tests are
        // handed a path for the books.
        qputenv(Database::aliasName, folder().toLocal8Bit());
        ASSERT_EQ(run({QStringLiteral("init")}), 0) << s(err);
        ASSERT_EQ(run({QStringLiteral("demo")}), 0) << s(err);
    }
    // Runs after a skipped SetUp too, and also undoes the restore test's switch to other books, so
    // the next test inherits neither.
    void TearDown() override { qunsetenv(Database::aliasName); }
    static std::string s(const QString &t) { return t.toStdString(); }

    QStringList diskFiles() const
    {
        // Hidden names are included so that a leftover temporary starting with a dot shows up.
        // Subfolders are not listed.
        QStringList names = QDir(disk->path()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }
};

// A page of the kind the preview saves.
report::ReportDocument onePage()
{
    report::ReportDocument doc;
    doc.title = QStringLiteral("Счёт-фактура № 101");
    doc.fonts.push_back(report::FontSpec{});
    report::ReportPage page;
    page.width = report::mm(210);
    page.height = report::mm(297);
    report::PageItem it;
    it.x = report::mm(10);
    it.y = report::mm(10);
    it.w = report::mm(120);
    it.h = report::mm(6);
    it.lineHeight = report::mm(5);
    it.text = QStringLiteral("ООО «Вега», 125009, г. Москва, ул. Тверская, д. 7, стр. 2 — итого 1 347 215,65");
    page.append(it);
    doc.pages.push_back(page);
    return doc;
}

// The rows a grid's export writes.
report::ReportTable gridRows()
{
    report::ReportTable t;
    t.title = QStringLiteral("Товары");
    t.columnWidths = {report::mm(20), report::mm(80), report::mm(30)};
    // Text and number cells are mixed in each row, and code keeps its default column. The last
    // row, i = 199, has code А-10199 and price 123655.79.
    for (int i = 0; i < 200; ++i) {
        report::TableRow row;
        report::TableCell code, name, price;
        code.text = QStringLiteral("А-%1").arg(10000 + i);
        name.column = 1;
        name.text = QStringLiteral("Кабель ВВГнг-LS 3×2,5 бухта 100 м, партия %1").arg(i);
        price.column = 2;
        price.type = report::TableCell::Type::Number;
        price.number = 123456.79 + i;
        price.masked = true;
        price.fraction = QStringLiteral("00");
        row.cells = {code, name, price};
        t.rows.push_back(row);
    }
    return t;
}

TEST_F(FullDisk, NoSaveReportsSuccessForAFileItDidNotWrite)
{
    qint64 doc = 0;
    {
        // The inner scope closes this connection before the command runs open the same books.
        Database db;
        db.setSchema(&schema());
        db.open();
        // An aggregate returns a row even over an empty table, so a true step() does not prove
        // that a sale exists; the check for a positive id does.
        auto st = db.prepare(QStringLiteral("SELECT min(ID_SALE) FROM DOC_SALE"));
        ASSERT_TRUE(st.step());
        doc = st.int64(0);
    }
    ASSERT_GT(doc, 0);
    const QString id = QString::number(doc);
    auto print = [&](const char *option) {
        // option is captured by copy because it is a parameter of the outer lambda, gone by the
        // time the table calls this closure. The reference captures name things that live as long
        // as the test.
        return [&, option](const QString &file, QString *why) {
            const int rc = run({QStringLiteral("print"), QStringLiteral("invoice"), QStringLiteral("--doc"), id,
                                QString::fromLatin1(option), file});
            *why = err;
            // Holds both ways: a successful run must print something, and a failed one must leave
            // standard output empty.
            EXPECT_EQ(rc == 0, !out.isEmpty()) << s(out);
            if (rc != 0) {
                EXPECT_EQ(rc, 1);
                EXPECT_FALSE(out.contains(QStringLiteral("Страниц"))) << s(out);
            }
            return rc == 0;
        };
    };
    auto report = [&](const char *option) {
        return [&, option](const QString &file, QString *why) {
            const int rc = run({QStringLiteral("report"), QStringLiteral("out-goods"), QStringLiteral("--from"),
                                QStringLiteral("01.01.2000"), QStringLiteral("--to"), QStringLiteral("31.12.2099"),
                                QString::fromLatin1(option), file});
            *why = err;
            // Looser than the print check: a failed report may write to standard output, as long
            // as the page line is absent.
            if (rc != 0) {
                EXPECT_EQ(rc, 1);
                EXPECT_FALSE(out.contains(QStringLiteral("Страниц"))) << s(out);
            }
            return rc == 0;
        };
    };
    // One signature lets command runs and direct library calls share the loop: true means saved,
    // and why receives the message.
    struct Case {
        const char *what;
        const char *name;
        std::function<bool(const QString &file, QString *why)> save;
    };
    const Case cases[] = {
        {"printed invoice as PDF", "invoice.pdf", print("--pdf")},
        {"printed invoice as text", "invoice.txt", print("--txt")},
        {"printed invoice as a workbook", "invoice.xlsx", print("--xlsx")},
        {"printed invoice as CSV", "invoice.csv", print("--csv")},
        {"report as PDF", "report.pdf", report("--pdf")},
        {"report as text", "report.txt", report("--txt")},
        {"report as a workbook", "report.xlsx", report("--xlsx")},
        {"report as CSV", "report.csv", report("--csv")},
        {"the preview's report file", "page.vrp",
         [](const QString &file, QString *why) {
             return saveReportDocument(onePage(), file, ReportFileKind::Report, why);
         }},
        {"the preview's PDF", "page.pdf",
         [](const QString &file, QString *why) { return saveReportDocument(onePage(), file, ReportFileKind::Pdf, why); }},
        {"a grid's export to a workbook", "grid.xlsx",
         [](const QString &file, QString *why) {
             return report::saveSpreadsheet(gridRows(), file, report::SpreadsheetKind::Xlsx, why);
         }},
        {"a grid's export to CSV", "grid.csv",
         [](const QString &file, QString *why) {
             return report::saveSpreadsheet(gridRows(), file, report::SpreadsheetKind::Csv, why);
         }},
    };
    const QByteArray previous = QByteArray("прежний файл, который нельзя терять\n").repeated(20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = onDisk(QString::fromLatin1(c.name));
        // Written before fill(), while there is still room for it.
        writeAll(file, previous);
        fill(disk->path());
        QString why;
        EXPECT_FALSE(c.save(file, &why));
        EXPECT_TRUE(why.contains(noRoom)) << s(why);
        EXPECT_TRUE(why.contains(file)) << s(why);
        EXPECT_EQ(readAll(file), previous);
        // Exactly two names are expected, so a temporary left by the failed save would break the
        // comparison.
        QStringList expected{QString::fromLatin1(c.name), QStringLiteral("filler")};
        expected.sort();
        EXPECT_EQ(diskFiles(), expected);

        // With room again the same save writes the file.
        ASSERT_TRUE(QFile::remove(onDisk(QStringLiteral("filler"))));
        // Clears the first attempt's message so that a failure of the second is not reported with
        // stale text.
        why.clear();
        EXPECT_TRUE(c.save(file, &why)) << s(why);
        const QByteArray written = readAll(file);
        EXPECT_NE(written, previous);
        // Differing from the old bytes is not enough, since an emptied file would differ too; the
        // size check rules that out.
        EXPECT_GT(written.size(), 100);
        EXPECT_EQ(diskFiles(), QStringList({QString::fromLatin1(c.name)}));
        // Leaves the disk empty, as the next case compares the complete list of names.
        QFile::remove(file);
    }
}

// A folder that refuses files, and a writer that fails half way, keep the previous file too.
TEST_F(FullDisk, ASaveThatFailsHalfWayLeavesThePreviousFile)
{
    const QString file = onDisk(QStringLiteral("kept.txt"));
    writeAll(file, "прежний");
    {
        SafeFile f(file);
        ASSERT_TRUE(f.open());
        // The disk has room here, so the failure that follows comes from fail() and not from the
        // write.
        EXPECT_EQ(f.write(QByteArray(10000, 'x')), 10000);
        f.fail(EIO); // the writer's own failure, after bytes went out
        EXPECT_FALSE(f.commit());
        EXPECT_TRUE(f.errorText().contains(QStringLiteral("Ошибка ввода-вывода"))) << s(f.errorText());
    }
    {
        // The block ends the object's life before the checks below look at the disk.
        SafeFile f(file);
        ASSERT_TRUE(f.open());
        EXPECT_EQ(f.write("не дописан", 10), 10);
        // Destroyed without a commit: a save given up.
    }
    EXPECT_EQ(readAll(file), QByteArray("прежний"));
    EXPECT_EQ(diskFiles(), QStringList({QStringLiteral("kept.txt")}));

    // Unlike the two blocks above, where writing had begun, here the disk itself refuses changes.
    ASSERT_TRUE(disk->makeReadOnly());
    QString why;
    EXPECT_FALSE(writeFileSafely(file, "новый", &why));
    EXPECT_TRUE(why.contains(QStringLiteral("только для чтения"))) << s(why);
    disk->makeWritable();
    EXPECT_EQ(readAll(file), QByteArray("прежний"));
}

TEST_F(FullDisk, ABackupOntoAFullDiskSaysSoAndLeavesNothing)
{
    // No earlier file exists under this name, so after the failure the filler must be alone on the
    // disk.
    const QString copy = onDisk(QStringLiteral("копия.sqlite"));
    fill(disk->path());
    EXPECT_EQ(run({QStringLiteral("backup"), copy}), 1);
    EXPECT_TRUE(err.contains(noRoom)) << s(err);
    EXPECT_TRUE(out.isEmpty()) << s(out);
    EXPECT_EQ(diskFiles(), QStringList({QStringLiteral("filler")}));
    ASSERT_TRUE(QFile::remove(onDisk(QStringLiteral("filler"))));
    EXPECT_EQ(run({QStringLiteral("backup"), copy}), 0) << s(err);
    EXPECT_EQ(diskFiles(), QStringList({QStringLiteral("копия.sqlite")}));
}

// The books themselves on the small disk: a sound copy that cannot be restored for want of
// room is not called damaged, the books stay, and no replaced copy is kept of a restore not done.
TEST_F(FullDisk, ARestoreOntoAFullDiskSaysTheDiskIsFullAndKeepsTheBooks)
{
    // Kept off the small disk, so the copy takes none of its room and stays readable when it is
    // full.
    const QString sound = tmp.path() + QStringLiteral("/понедельник.sqlite");
    ASSERT_EQ(run({QStringLiteral("backup"), sound}), 0) << s(err);
    const QString books = onDisk(QStringLiteral("db"));
    ASSERT_TRUE(QDir().mkpath(books));
    ASSERT_TRUE(QFile::copy(folder() + QStringLiteral("/varnok.sqlite"), books + QStringLiteral("/varnok.sqlite")));
    // From here on, commands and Database objects work on the books on the small disk.
    qputenv(Database::aliasName, books.toLocal8Bit());
    {
        Database db;
        db.setSchema(&schema());
        db.open();
        // Makes the books differ from the sound copy; otherwise a restore that did go through
        // could pass for books left untouched.
        db.exec(QStringLiteral("UPDATE SKLAD SET NAME_SKALD = NAME_SKALD || ' (вторник)'"));
    }
    const QByteArray before = readAll(books + QStringLiteral("/varnok.sqlite"));
    // Room for the scratch copy, not for the rest: each step of the restore meets the full disk.
    for (qint64 room : {qint64(0), qint64(before.size() + (64 << 10))}) {
        SCOPED_TRACE(room);
        fill(disk->path());
        if (room > 0) {
            QFile filler(onDisk(QStringLiteral("filler")));
            // Shrinking the filler frees about room bytes: for books of 204800 bytes, 204800 +
            // 65536 = 270336. qMax keeps the new size from going negative when the filler is
            // smaller than that.
            ASSERT_TRUE(filler.resize(qMax<qint64>(0, filler.size() - room)));
        }
        EXPECT_EQ(run({QStringLiteral("restore"), sound}), 1);
        EXPECT_TRUE(err.contains(noRoom)) << s(err);
        EXPECT_FALSE(err.contains(QStringLiteral("повреждён"))) << s(err);
        EXPECT_FALSE(err.contains(QStringLiteral("не является базой данных"))) << s(err);
        EXPECT_EQ(readAll(books + QStringLiteral("/varnok.sqlite")), before);
        // Also catches database side files, such as a journal, left next to the books.
        EXPECT_EQ(QDir(books).entryList(QDir::Files), QStringList({QStringLiteral("varnok.sqlite")}));
        // A folder that does not exist lists as empty, so this holds whether or not the restore
        // got as far as creating it.
        EXPECT_TRUE(QDir(books + QStringLiteral("/backup")).entryList(QDir::Files).isEmpty())
            << s(QDir(books + QStringLiteral("/backup")).entryList(QDir::Files).join(u' '));
        ASSERT_TRUE(QFile::remove(onDisk(QStringLiteral("filler"))));
    }
    EXPECT_EQ(run({QStringLiteral("restore"), sound}), 0) << s(err);
    // Exactly one: the two failed attempts left no replaced copy, and the successful restore keeps
    // the books it replaced.
    EXPECT_EQ(backup::copies(books + QStringLiteral("/backup"), QLatin1String(backup::replacedPrefix())).size(), 1);
}

} // namespace
} // namespace varnok::testing
