#pragma once
#include <QStringList>
#include <QTextStream>
#include <vector>

namespace varnok::cli {

// Where a command writes: messages for the user to out, failures to err.
struct Output {
    QTextStream &out;
    QTextStream &err;
};

// One subcommand of varnok-cli. run() gets the arguments after the command's name and returns
// the exit code.
struct Command {
    QString name;
    QString usage;   // arguments, e.g. "[--big]"
    QString summary; // one line for the help text
    int (*run)(const QStringList &args, Output &io);
};

// Every command the tool knows, in the order the help text lists them.
const std::vector<Command> &commands();

// Runs the command named by args[0] (args without the program name); unknown or missing
// commands print the help text and return 2.
int dispatch(const QStringList &args, Output &io);

int initCommand(const QStringList &args, Output &io);
int demoCommand(const QStringList &args, Output &io);
int checkCommand(const QStringList &args, Output &io);
int backupCommand(const QStringList &args, Output &io);
int restoreCommand(const QStringList &args, Output &io);
int upgradeCommand(const QStringList &args, Output &io);
int copyCommand(const QStringList &args, Output &io);
int lockDateCommand(const QStringList &args, Output &io);
int usersCommand(const QStringList &args, Output &io);
int journalCommand(const QStringList &args, Output &io);

} // namespace varnok::cli
