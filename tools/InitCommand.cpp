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
    const QString folder = Database::aliasFolder();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        io.err << "Не удалось создать папку базы данных: " << folder << '\n';
        return 1;
    }
    const QString file = folder + QLatin1Char('/') + QLatin1String(Database::fileName);
    const bool existed = QFileInfo::exists(file);
    Database db;
    db.setSchema(&schema());
    // An existing file is opened as it is, so that one that is not a database is refused
    // rather than replaced.
    db.openFile(file, !existed);
    createTables(db); // refuses a database that already has tables, without touching it
    db.close();
    io.out << "Создано таблиц: " << schemaTables().size() << ", база данных " << file << '\n';
    return 0;
}

} // namespace varnok::cli
