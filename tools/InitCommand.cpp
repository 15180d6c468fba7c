#include "Cli.h"

#include "Database.h"
#include "Schema.h"

#include <QDir>
#include <QFileInfo>

namespace varnok::cli {

int initCommand(const QStringList &args, Output &io)
{
    if (!args.isEmpty()) {
        io.err << "Команда init не принимает параметров: " << args.join(QLatin1Char(' ')) << '\n';
        return 2;
    }
    const QString alias = Database::alias();
    Database db;
    db.setSchema(&schema());
    if (Database::isServerAlias(alias)) {
        // The database itself is the server administrator's to create; init makes the tables.
        db.openAlias(alias);
    } else {
        const QString folder = Database::aliasFolder();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
            io.err << "Не удалось создать папку базы данных: " << folder << '\n';
            return 1;
        }
        const QString file = folder + QLatin1Char('/') + QLatin1String(Database::fileName);
        // An existing file is opened as it is, so that one that is not a database is refused
        // rather than replaced.
        db.openFile(file, !QFileInfo::exists(file));
    }
    createTables(db); // refuses a database that already has tables, without touching it
    const QString shown = db.displayName();
    db.close();
    io.out << "Создано таблиц: " << allTables().size() << ", база данных " << shown << '\n';
    return 0;
}

} // namespace varnok::cli
