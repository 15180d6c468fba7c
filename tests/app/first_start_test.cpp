// The first start of the program on a home folder that has nothing of it: the question, the
// database made where the program looks for it by default, then the main window; and what it
// says where the place of the database holds something else.
#include "Application.h"
#include "Database.h"
#include "ErrorBox.h"
#include "FirstStart.h"
#include "FormClasses.h"
#include "GridExport.h"
#include "GridSpreadsheet.h"
#include "MainForm.h"
#include "Schema.h"
#include "UserSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace varnok {
namespace {

// An environment variable set for one test and put back after it.
struct Env {
    QByteArray name;
    std::optional<QByteArray> before;
    Env(const char *n, const std::optional<QString> &value) : name(n)
    {
        if (qEnvironmentVariableIsSet(n))
            before = qgetenv(n);
        if (value)
            qputenv(n, value->toLocal8Bit());
        else
            qunsetenv(n);
    }
    ~Env()
    {
        if (before)
            qputenv(name.constData(), *before);
        else
            qunsetenv(name.constData());
    }
};

struct FirstStart : ::testing::Test {
    QTemporaryDir home;
    std::optional<Env> homeVar, data, alias;
    QStringList errors;
    DataErrorHandler oldHandler;
    QString question;    // the box's text and informative text
    bool asked = false;
    bool mainWindowShown = false;
    bool mainWindowHasIcon = false;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        homeVar.emplace("HOME", home.path());
        data.emplace("XDG_DATA_HOME", std::nullopt);
        alias.emplace(Database::aliasName, std::nullopt);
        oldHandler = setDataErrorHandler([this](const QString &m) { errors << m; });
    }
    void TearDown() override
    {
        setDataErrorHandler(oldHandler);
        setFirstStartHook({});
    }
    QString defaultFolder() const { return home.path() + QStringLiteral("/.local/share/varnok/db"); }

    // Answers the question by keyboard once the box has the focus, as a user would.
    void answerWith(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
    {
        setFirstStartHook([=, this](QMessageBox &box) {
            asked = true;
            question = box.text() + u'\n' + box.informativeText();
            // A loaded machine may show the box after the first key is sent, and a lost key
            // would leave the box waiting for good: send it again until the box goes, and give
            // up after ten seconds so that the test fails instead of hanging.
            auto *retry = new QTimer(&box);
            auto tries = std::make_shared<int>(0);
            QObject::connect(retry, &QTimer::timeout, &box, [&box, retry, tries, key, mods, text] {
                if (!box.isVisible()) {
                    if (*tries > 0)
                        retry->stop();
                    return;
                }
                if (++*tries > 200) {
                    retry->stop();
                    box.reject();
                    return;
                }
                box.activateWindow();
                QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
                QTest::sendKeyEvent(QTest::Click, to, key, text, mods);
            });
            retry->start(50);
        });
    }

    // Runs the program as its menu entry does; once its main window is up, it is closed.
    int runAndClose()
    {
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [this, poll] {
            auto *main = static_cast<QWidget *>(MainForm);
            if (!main || !main->isVisible())
                return;
            mainWindowShown = true;
            mainWindowHasIcon = !main->windowIcon().isNull() && !QApplication::windowIcon().isNull();
            poll->stop();
            poll->deleteLater();
            main->close();
        });
        poll->start(20);
        const int rc = runProgram();
        if (!mainWindowShown)
            delete poll;
        return rc;
    }

    static qint64 count(const QString &file, const char *table)
    {
        Database db;
        db.setSchema(&schema());
        db.openFile(file, false);
        auto st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        return st.step() ? st.int64(0) : -1;
    }
};

TEST_F(FirstStart, WithNothingItAsksThenMakesTheSampleDatabaseAndOpensTheMainWindow)
{
    ASSERT_FALSE(sampleDataTool().isEmpty()) << "varnok-cli is built beside the program";
    answerWith(Qt::Key(0x0414), Qt::AltModifier, QStringLiteral("д")); // Alt+Д: «С демонстрационными данными»
    EXPECT_EQ(runAndClose(), 0) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(question.contains(QStringLiteral("Базы данных ещё нет"))) << question.toStdString();
    EXPECT_TRUE(question.contains(defaultFolder())) << question.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(mainWindowShown);
    EXPECT_TRUE(mainWindowHasIcon);
    const QString file = defaultFolder() + QStringLiteral("/varnok.sqlite");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_GT(count(file, "TOVAR"), 10);
    EXPECT_GT(count(file, "DOC_SALE"), 3);
    // The next start finds it and asks nothing.
    asked = false;
    mainWindowShown = false;
    EXPECT_EQ(runAndClose(), 0);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(mainWindowShown);
}

TEST_F(FirstStart, EnterMakesAnEmptyDatabaseInAnEmptyFolder)
{
    ASSERT_TRUE(QDir().mkpath(defaultFolder())); // an empty folder is no database either
    answerWith(Qt::Key_Return); // the default answer
    EXPECT_EQ(runAndClose(), 0) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(mainWindowShown);
    const QString file = defaultFolder() + QStringLiteral("/varnok.sqlite");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(count(file, "TOVAR"), 0);
    EXPECT_EQ(count(file, "KASSA"), 0);
}

TEST_F(FirstStart, EscapeMakesNothingAndStops)
{
    answerWith(Qt::Key_Escape);
    EXPECT_EQ(runAndClose(), 1);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(mainWindowShown);
    EXPECT_FALSE(QFileInfo::exists(defaultFolder()));
    EXPECT_EQ(MainForm, nullptr);
}

// The alias naming the file, or a folder with other things in it: one message that says what
// was found and what to do, no question, nothing made or changed, no main window.
TEST_F(FirstStart, SomethingElseInThePlaceIsSaidAndLeftAlone)
{
    const QString folder = home.path() + QStringLiteral("/books");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(folder + QStringLiteral("/varnok.sqlite"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString other = home.path() + QStringLiteral("/photos");
    ASSERT_TRUE(QDir().mkpath(other + QStringLiteral("/2026")));
    {
        QFile f(other + QStringLiteral("/letter.odt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        QString alias;
        QStringList said;
    } cases[] = {
        {folder + QStringLiteral("/varnok.sqlite"),
         {QStringLiteral("называет файл varnok.sqlite"), QStringLiteral("должна называть папку"),
          QStringLiteral("VARNOK_DB=") + folder}},
        {other, {QStringLiteral("нет файла varnok.sqlite"), QStringLiteral("2026, letter.odt"),
                 QStringLiteral("varnok-cli restore")}},
    };
    answerWith(Qt::Key_Return);
    for (const Case &c : cases) {
        Env a(Database::aliasName, c.alias);
        errors.clear();
        asked = false;
        const QStringList before = QDir(other).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_EQ(runAndClose(), 1) << c.alias.toStdString();
        EXPECT_FALSE(asked);
        EXPECT_FALSE(mainWindowShown);
        ASSERT_EQ(errors.size(), 1) << c.alias.toStdString();
        for (const QString &s : c.said)
            EXPECT_TRUE(errors[0].contains(s)) << errors[0].toStdString() << " / " << s.toStdString();
        EXPECT_EQ(QDir(other).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        EXPECT_EQ(QFileInfo(folder + QStringLiteral("/varnok.sqlite")).size(), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(defaultFolder()));
}

// With no Documents folder the first save dialog opens in the home folder (not in a folder
// that is not there, whose name the dialog would offer as the file's); the grid's export opens
// where the preview saved last, and the preview then where the export wrote.
TEST_F(FirstStart, FileDialogsOpenInTheHomeFolderThenInTheLastFolderUsed)
{
    Env config("XDG_CONFIG_HOME", home.path() + QStringLiteral("/.config"));
    report::setUserSetting(QStringLiteral("folders/reportSave"), QString());
    EXPECT_EQ(report::rememberedFolder(QStringLiteral("reportSave")), QDir::homePath());
    EXPECT_EQ(QDir::homePath(), home.path());
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/Documents")));
    EXPECT_EQ(report::rememberedFolder(QStringLiteral("reportSave")), home.path() + QStringLiteral("/Documents"));

    registerGridSpreadsheets();
    const QString reports = home.path() + QStringLiteral("/отчёты");
    ASSERT_TRUE(QDir().mkpath(reports));
    report::rememberFolder(QStringLiteral("reportSave"), reports + QStringLiteral("/summary.pdf"));
    EXPECT_EQ(gridExportFolder(), reports);
}

} // namespace
} // namespace varnok
