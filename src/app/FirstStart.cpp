/*
 * Settles whether there is a database to work with before the program opens one. prepareDatabase
 * has inspectDatabasePlace classify what the alias names, then goes on, explains the obstacle and
 * stops, or asks the user what to create. Creation runs in two stages: the tables are made in this
 * process, and the sample rows are then written by a separate run of the command line tool.
 * Failures in either stage travel as DataError to one handler in prepareDatabase, which decides by
 * the presence of the file whether the start can continue.
 */
#include "FirstStart.h"

#include "Database.h"
#include "ErrorBox.h"
#include "Schema.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>

#include <utility>

namespace varnok {
namespace {

// The static sits inside a function, so it exists by the first call, whichever source file makes
// it. A reference is returned because setFirstStartHook exchanges the stored value through it.
FirstStartHook &hook()
{
    static FirstStartHook h;
    return h;
}

enum class Answer { Empty, Sample, Quit };

// Quit is the fallback: Esc, closing the box and the quit button all end there, so nothing is
// created unless one of the two creating buttons was really clicked.
Answer ask(const QString &folder)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Варнок"), QStringLiteral("Базы данных ещё нет."),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setInformativeText(QStringLiteral("Программа создаст её в папке\n%1\n\n"
                                          "Создать пустую базу или базу с демонстрационными данными, "
                                          "чтобы попробовать программу?")
                               .arg(QDir::toNativeSeparators(folder)));
    QPushButton *empty = box.addButton(QStringLiteral("&Пустую базу"), QMessageBox::AcceptRole);
    QPushButton *sample = box.addButton(QStringLiteral("С &демонстрационными данными"), QMessageBox::AcceptRole);
    QPushButton *quit = box.addButton(QStringLiteral("&Выход"), QMessageBox::RejectRole);
    box.setDefaultButton(empty);
    box.setEscapeButton(quit);
    if (hook())
        hook()(box);
    box.exec();
    if (box.clickedButton() == empty)
        return Answer::Empty;
    if (box.clickedButton() == sample)
        return Answer::Sample;
    return Answer::Quit;
}

// The tables, as `varnok-cli init` makes them.
void createEmpty(const QString &folder)
{
    // mkpath also succeeds for a folder that already exists, so a missing folder and an empty one
    // take the same path.
    if (!QDir().mkpath(folder))
        throw DataError(QStringLiteral("Не удалось создать папку базы данных %1. Проверьте права на неё "
                                       "или укажите другую папку в переменной окружения %2.")
                            .arg(folder, QLatin1String(Database::aliasName)));
    Database db;
    db.setSchema(&schema());
    db.openFile(folder + QLatin1Char('/') + QLatin1String(Database::fileName), true);
    createTables(db);
    // The file is closed here because loadSample may next start another process that works on the
    // same folder.
    db.close();
}

// The sample data is the tool's to write (`varnok-cli demo`), into the tables just made.
void loadSample(const QString &folder)
{
    const QString tool = sampleDataTool();
    // The tables exist by now, so the message says the database was created empty; prepareDatabase
    // goes on with it after showing this.
    if (tool.isEmpty())
        throw DataError(QStringLiteral("База данных создана пустой: не найдена программа varnok-cli, которая "
                                       "загружает демонстрационные данные."));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child process is told the folder through its environment; insert replaces an inherited
    // value, so the tool works on the very folder where createEmpty made the tables.
    env.insert(QLatin1String(Database::aliasName), folder);
    p.setProcessEnvironment(env);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    p.start(tool, {QStringLiteral("demo")});
    // This blocks for up to 120 seconds, hence the wait cursor. The result is false on a timeout
    // and also when the tool could not be started. After a timeout the QProcess destructor kills
    // the tool as the function is left.
    const bool done = p.waitForFinished(120'000);
    QApplication::restoreOverrideCursor();
    if (!done || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw DataError(QStringLiteral("База данных создана пустой: демонстрационные данные не загружены. %1")
                            .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
}

QString listed(const QStringList &names)
{
    // Seven names give the first five and «…», while exactly five are shown whole, because the two
    // sizes are then equal.
    QStringList shown = names.mid(0, 5);
    if (names.size() > shown.size())
        shown << QStringLiteral("…");
    return shown.join(QStringLiteral(", "));
}

} // namespace

DatabasePlace inspectDatabasePlace()
{
    // The state is Ready by default, so the early returns for a server and for a folder with the
    // database file leave it untouched.
    DatabasePlace place;
    const QString alias = Database::alias();
    if (Database::isServerAlias(alias))
        return place; // a server says for itself whether it is there
    const QFileInfo named(alias);
    place.folder = QDir::cleanPath(alias);
    if (named.isFile()) {
        place.state = DatabasePlace::State::NamesTheFile;
        // The folder becomes the one holding the file, which lets prepareDatabase quote the exact
        // value the variable should have.
        place.folder = named.absolutePath();
        place.found = {named.fileName()};
        return place;
    }
    if (!named.exists()) {
        place.state = DatabasePlace::State::Missing;
        return place;
    }
    if (QFileInfo(place.folder + QLatin1Char('/') + QLatin1String(Database::fileName)).exists())
        return place;
    // Hidden entries are listed too, so a folder holding nothing but hidden files counts as
    // HoldsOther and no database is offered there.
    const QStringList inside = QDir(place.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                            QDir::Name);
    place.state = inside.isEmpty() ? DatabasePlace::State::Missing : DatabasePlace::State::HoldsOther;
    place.found = inside;
    return place;
}

bool prepareDatabase()
{
    const DatabasePlace place = inspectDatabasePlace();
    const QString variable = QLatin1String(Database::aliasName);
    // Missing is the one state that leaves the switch; the others return from inside it.
    switch (place.state) {
    case DatabasePlace::State::Ready:
        return true;
    case DatabasePlace::State::NamesTheFile:
        showDataError(QStringLiteral("Переменная окружения %1 называет файл %2, а должна называть папку базы "
                                     "данных. Укажите папку, в которой лежит файл: %1=%3")
                          .arg(variable, place.found.value(0), QDir::toNativeSeparators(place.folder)));
        return false;
    case DatabasePlace::State::HoldsOther:
        showDataError(QStringLiteral("В папке базы данных %1 нет файла %2, но есть другое: %3. Программа ничего "
                                     "в ней не трогает. Укажите папку базы данных в переменной окружения %4 "
                                     "(пустая или новая папка — и программа предложит создать базу там), "
                                     "или восстановите базу из копии: varnok-cli restore ФАЙЛ.")
                          .arg(QDir::toNativeSeparators(place.folder), QLatin1String(Database::fileName),
                               listed(place.found), variable));
        return false;
    case DatabasePlace::State::Missing:
        break;
    }
    const Answer answer = ask(place.folder);
    if (answer == Answer::Quit)
        return false;
    // If the folder cannot be made, no file exists and the start ends. If loadSample fails,
    // createEmpty has already closed its file, so the handler finds it and the program starts with
    // an empty database.
    try {
        createEmpty(place.folder);
        if (answer == Answer::Sample)
            loadSample(place.folder);
    } catch (const DataError &e) {
        showDataError(e);
        // An empty database was made all the same: the program goes on with it.
        return QFileInfo(Database::aliasFile()).isFile();
    }
    return true;
}

// The previous hook is returned, so a test can put it back when it is done.
FirstStartHook setFirstStartHook(FirstStartHook h) { return std::exchange(hook(), std::move(h)); }

QString sampleDataTool()
{
    const QString here = QCoreApplication::applicationDirPath();
    // Installed, the tool is beside the program; in the build tree it is in tools/.
    const QString found = QStandardPaths::findExecutable(
        QStringLiteral("varnok-cli"), {here, here + QStringLiteral("/../tools"), here + QStringLiteral("/../../tools")});
    // The PATH is searched second, so a tool lying beside the program wins over another one
    // installed on the system.
    return found.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("varnok-cli")) : found;
}

} // namespace varnok
