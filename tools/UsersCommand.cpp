// users: the logins of a database on a server and the kind of user each is.
#include "Cli.h"

#include "Database.h"
#include "Roles.h"
#include "Schema.h"

#include <QFile>
#include <algorithm>
#include <optional>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace varnok::cli {

namespace {

const char *const usage = "Использование: varnok-cli users list | add ИМЯ --role РОЛЬ [--password-stdin] | role ИМЯ РОЛЬ | "
                          "password ИМЯ [--password-stdin] | remove ИМЯ\n"
                          "  РОЛЬ: administrator (администратор), accountant (бухгалтер), storekeeper (кладовщик), "
                          "seller (продавец)\n";

int misuse(Output &io, const QString &what)
{
    // The usage text ends in its own newline, so none is added here. The returned 2 is the exit
    // code for a wrongly written command; failures that come later, such as no password read, give
    // 1.
    io.err << what << '\n' << usage;
    return 2;
}

// One line of the terminal with its echo off, so that the password is never on the screen.
bool readHidden(const char *prompt, std::string &line)
{
    // The terminal is opened by its own path, for reading and writing, so the prompt still reaches
    // the user when the standard output is redirected.
    FILE *tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return false;
    const int fd = fileno(tty);
    termios before{};
    const bool term = tcgetattr(fd, &before) == 0;
    if (term) {
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // With ECHO off the user's Enter would not show either; ECHONL still echoes it, so the
        // next prompt starts on a new line.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH also throws away input typed but not yet read, so keys pressed before the
        // prompt do not become part of the password.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fputs(prompt, tty);
    std::fflush(tty);
    line.clear();
    // An int, not a char, so that EOF stays distinct from every byte that can be read.
    int c;
    while ((c = std::fgetc(tty)) != EOF && c != '\n')
        line.push_back(char(c));
    // The echo setting outlives the process, so it must be put back before returning. If tcgetattr
    // failed, the saved settings are only zeros and must not be applied.
    if (term)
        tcsetattr(fd, TCSAFLUSH, &before);
    std::fclose(tty);
    // A bare Enter counts as a line, though an empty one. End of input fails only when nothing was
    // typed before it.
    return c != EOF || !line.empty();
}

void wipe(std::string &s)
{
    // Writes through a volatile pointer may not be dropped by the optimizer, even though the
    // string is not read again. The loop must run before clear(), which sets the size to 0.
    volatile char *p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

// The new password: from the terminal, typed twice without echo, or one line of the standard
// input (for scripts). Never an argument: a command line is seen by every user of the machine.
bool readPassword(bool fromStdin, const QString &login, QString &password, Output &io)
{
    std::string first, second;
    if (fromStdin) {
        if (!std::getline(std::cin, first)) {
            io.err << "В стандартном вводе нет пароля.\n";
            return false;
        }
        // Input with Windows line ends leaves a carriage return after getline: "abc\r\n" arrives
        // as "abc\r" and becomes "abc".
        if (!first.empty() && first.back() == '\r')
            first.pop_back();
    } else {
        const std::string prompt = QStringLiteral("Пароль пользователя %1: ").arg(login).toStdString();
        // A piped standard input is refused here even if a terminal could be opened, so a script
        // has to ask for --password-stdin explicitly.
        if (!isatty(STDIN_FILENO) || !readHidden(prompt.c_str(), first)) {
            io.err << "Пароль вводится с терминала (он не показывается) или, с --password-stdin, одной строкой из "
                      "стандартного ввода.\n";
            return false;
        }
        // A second entry that could not be read is reported like a mismatch. Both copies are wiped
        // before leaving.
        if (!readHidden("Ещё раз: ", second) || first != second) {
            wipe(first);
            wipe(second);
            io.err << "Пароли не совпали; ничего не изменено.\n";
            return false;
        }
    }
    // From here the caller holds the password and overwrites its own copy after use.
    password = QString::fromStdString(first);
    wipe(first);
    wipe(second);
    return true;
}

std::optional<UserRole> roleArgument(const QString &key, Output &io)
{
    const std::optional<UserRole> role = userRoleByKey(key);
    if (!role)
        io.err << "Роль «" << key << "» не знакома.\n" << usage;
    return role;
}

int list(Database &db, Output &io)
{
    const std::vector<ServerUser> users = serverUsers(db);
    if (users.empty()) {
        io.out << "У базы данных " << db.displayName()
               << " нет пользователей; их добавляет команда varnok-cli users add ИМЯ --role РОЛЬ\n";
        return 0;
    }
    // The longest login sets the column: with logins of 4 and 9 characters, width is 9 and the
    // titles start after 11.
    qsizetype width = 0;
    for (const ServerUser &u : users)
        width = std::max(width, u.login.size());
    for (const ServerUser &u : users)
        io.out << u.login.leftJustified(width + 2) << userRoleInfo(u.role).title
               << (u.canLogin ? "" : " (вход запрещён)") << '\n';
    return 0;
}

} // namespace

// Options are taken out of the arguments first, so the count that remains can be checked for each
// action. Everything that can be refused without the database is refused before it is opened,
// except an unknown role, which is found just after.
int usersCommand(const QStringList &args, Output &io)
{
    if (args.isEmpty())
        return misuse(io, QStringLiteral("Не указано действие."));
    const QString verb = args.front();
    QStringList rest = args.mid(1);
    // The flag may stand anywhere after the action, and removing it keeps it out of the count
    // below.
    const bool fromStdin = rest.removeAll(QStringLiteral("--password-stdin")) > 0;
    QString roleKey;
    if (const qsizetype at = rest.indexOf(QStringLiteral("--role")); at >= 0) {
        if (at + 1 >= rest.size())
            return misuse(io, QStringLiteral("После --role нужна роль."));
        // For "add ivan --role seller", at is 1, roleKey becomes "seller" and both items are
        // removed, leaving only "ivan".
        roleKey = rest.at(at + 1);
        rest.remove(at, 2);
    }
    const auto arity = [&](qsizetype n) { return rest.size() == n; };
    // Names left after the options: none for list, two for role (login and role), one for the
    // others. An unknown action with exactly one name passes here and is caught by the next check.
    if (verb == u"list" ? !arity(0) : verb == u"role" ? !arity(2) : !arity(1))
        return misuse(io, QStringLiteral("Неверные аргументы: %1").arg(args.join(QLatin1Char(' '))));
    if (!QStringList{QStringLiteral("list"), QStringLiteral("add"), QStringLiteral("role"), QStringLiteral("password"),
                     QStringLiteral("remove")}
             .contains(verb))
        return misuse(io, QStringLiteral("Неизвестное действие «%1».").arg(verb));
    if (verb == u"add" && roleKey.isEmpty())
        return misuse(io, QStringLiteral("Укажите роль нового пользователя: --role РОЛЬ."));
    if (!Database::isServerAlias(Database::alias())) {
        io.err << "У базы данных в папке " << Database::aliasFolder()
               << " один пользователь: пользователи и роли бывают только у базы данных на сервере.\n";
        return 1;
    }
    // value() gives an empty string when there is no argument, as with list, where at() would be
    // out of range.
    const QString login = rest.value(0);
    if (verb != u"list")
        if (const QString problem = loginNameProblem(login); !problem.isEmpty()) {
            io.err << problem << '\n';
            return 2;
        }
    Database db;
    db.setSchema(&schema());
    db.open();
    if (verb == u"list")
        return list(db, io);
    if (verb == u"add") {
        // The role is resolved before the password is asked for, so a mistyped role does not cost
        // the user two entries.
        const std::optional<UserRole> role = roleArgument(roleKey, io);
        if (!role)
            return 2;
        QString password;
        if (!readPassword(fromStdin, login, password, io))
            return 1;
        addServerUser(db, login, *role, password);
        password.fill(QChar(0));
        io.out << "Пользователь «" << login << "» добавлен: " << userRoleInfo(*role).title << '\n';
        return 0;
    }
    if (verb == u"role") {
        const std::optional<UserRole> role = roleArgument(rest.at(1), io);
        if (!role)
            return 2;
        setServerUserRole(db, login, *role);
        io.out << "Пользователь «" << login << "»: " << userRoleInfo(*role).title << '\n';
        return 0;
    }
    if (verb == u"password") {
        QString password;
        if (!readPassword(fromStdin, login, password, io))
            return 1;
        setServerUserPassword(db, login, password);
        password.fill(QChar(0));
        io.out << "Пароль пользователя «" << login << "» изменён\n";
        return 0;
    }
    // A false result is not an error: the login has left this database but its server role
    // remains, so the exit code is 0 either way.
    if (removeServerUser(db, login))
        io.out << "Пользователь «" << login << "» удалён\n";
    else
        io.out << "Пользователь «" << login << "» больше не пользователь этой базы данных; его роль на сервере "
               << "осталась: она состоит и в других ролях\n";
    return 0;
}

} // namespace varnok::cli
