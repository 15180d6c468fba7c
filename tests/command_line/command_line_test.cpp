/*
 * Checks what both programs answer on the command line, first by calling the functions directly
 * and then by running the built binaries. ask() gathers the result code and both streams of one
 * answerCommandLine call, and a table of cases compares them by fragments. The tool is reached
 * through cli::dispatch, and its manual page is held against its own command list. The last test
 * starts real processes with a stripped environment, so the answers must come before anything that
 * needs a display.
 */
#include "Cli.h"
#include "CommandLine.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace varnok;

namespace {

struct Answer {
    std::optional<int> rc;
    QString out, err;
};

Answer ask(const QStringList &args)
{
    // The streams point into the strings of this same object, so it has to be declared before them
    // and outlive them.
    Answer a;
    QTextStream o(&a.out), e(&a.err);
    a.rc = answerCommandLine(args, o, e);
    // QTextStream buffers its text; unless both are flushed before the return, out and err could
    // come back incomplete.
    o.flush();
    e.flush();
    return a;
}

struct Case {
    const char *name;
    QStringList args;
    std::optional<int> rc; // nothing: the windows open
    const char *outHas;    // a piece the terminal shows, "" for nothing on that stream
    const char *errHas;
};

TEST(CommandLine, AnswersHelpAndVersionAndRefusesTheRest)
{
    const QString version = QStringLiteral("varnok " PROJECT_VERSION_TEXT "\n");
    const Case cases[] = {
        {"no arguments start the program", {}, std::nullopt, "", ""},
        {"--help", {QStringLiteral("--help")}, 0, "Использование: varnok", ""},
        {"-h", {QStringLiteral("-h")}, 0, "--version  показать версию", ""},
        {"--version", {QStringLiteral("--version")}, 0, "varnok " PROJECT_VERSION_TEXT, ""},
        {"unknown option", {QStringLiteral("--bogus")}, 2, "", "неизвестный параметр «--bogus»"},
        {"a file name", {QStringLiteral("база.sqlite")}, 2, "", "«база.sqlite»"},
        {"--help followed by junk", {QStringLiteral("--help"), QStringLiteral("x")}, 2, "", "«x»"},
        {"--version followed by junk", {QStringLiteral("--version"), QStringLiteral("-y")}, 2, "", "«-y»"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = ask(c.args);
        EXPECT_EQ(a.rc, c.rc);
        // An empty literal begins with its terminator, so "" takes the other branch and demands a
        // silent stream; contains("") would accept any text.
        if (*c.outHas)
            EXPECT_TRUE(a.out.contains(QString::fromUtf8(c.outHas))) << a.out.toStdString();
        else
            EXPECT_TRUE(a.out.isEmpty()) << a.out.toStdString();
        if (*c.errHas)
            EXPECT_TRUE(a.err.contains(QString::fromUtf8(c.errHas))) << a.err.toStdString();
        else
            EXPECT_TRUE(a.err.isEmpty()) << a.err.toStdString();
    }
    // The table looks for a fragment only; here the whole output must match, with one line end and
    // nothing after it.
    EXPECT_EQ(ask({QStringLiteral("--version")}).out, version);
}

TEST(CommandLine, HelpNamesTheDatabaseFolderAndTheTool)
{
    const QString help = ask({QStringLiteral("--help")}).out;
    for (const char *piece : {"VARNOK_DB", "varnok.sqlite", "~/.local/share/varnok/db", "varnok-cli init"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(piece))) << piece;
}

TEST(CommandLine, ToolPrintsItsVersion)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    cli::Output io{o, e};
    EXPECT_EQ(cli::dispatch({QStringLiteral("--version")}, io), 0);
    o.flush();
    e.flush();
    EXPECT_EQ(out, QStringLiteral("varnok-cli " PROJECT_VERSION_TEXT "\n"));
    EXPECT_TRUE(err.isEmpty());
}

// The manual page lists every command the tool knows, each as a term of its own.
TEST(CommandLine, ManualPageDescribesEveryCommand)
{
    QFile page(QStringLiteral(VARNOK_CLI_MANPAGE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly | QIODevice::Text));
    // The page's source writes a hyphen as the roff escape \-, so it is turned back before command
    // names are searched for.
    const QString text = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(cli::commands().empty());
    for (const auto &c : cli::commands()) {
        // A term is a line starting with .B or .BR and the name, then a space or the line's end:
        // "init" is not satisfied by ".B initial". MultilineOption lets ^ and $ match at each line
        // of the page.
        const QRegularExpression term(QStringLiteral("^\\.BR? %1( |$)").arg(QRegularExpression::escape(c.name)),
                                      QRegularExpression::MultilineOption);
        EXPECT_TRUE(term.match(text).hasMatch()) << "packaging/varnok-cli.1.in: no entry for " << c.name.toStdString();
    }
}

// Both programs answer on a terminal with no display at all, as over SSH: without the answer
// coming before the GUI starts, Qt would abort for want of a display.
TEST(CommandLine, BinariesAnswerWithoutADisplay)
{
    struct Run {
        const char *binary;
        QStringList args;
        int rc;
        const char *outStarts;
    };
    const Run runs[] = {
        {VARNOK_BINARY, {QStringLiteral("--version")}, 0, "varnok " PROJECT_VERSION_TEXT "\n"},
        {VARNOK_BINARY, {QStringLiteral("--help")}, 0, "Использование: varnok"},
        {VARNOK_BINARY, {QStringLiteral("--nonsense")}, 2, ""},
        {VARNOK_CLI_BINARY, {QStringLiteral("--version")}, 0, "varnok-cli " PROJECT_VERSION_TEXT "\n"},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A test runner may set QT_QPA_PLATFORM to a platform that needs no screen, which would let
    // the GUI start and hide a late answer.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("VARNOK_DB"), QStringLiteral("/nonexistent/varnok"));
    for (const Run &r : runs) {
        SCOPED_TRACE(std::string(r.binary) + ' ' + r.args.join(' ').toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(r.binary), r.args);
        // Also fails when the program could not be started or is still running after 60 seconds,
        // for instance with a window open.
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), r.rc) << err.toStdString();
        if (r.rc == 0) {
            EXPECT_TRUE(out.startsWith(QString::fromUtf8(r.outStarts))) << out.toStdString();
        } else {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("varnok --help"))) << err.toStdString();
        }
    }
}

} // namespace
