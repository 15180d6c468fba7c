/*
 * Refuses server databases: openServerEngine always throws a DataError naming the alias, so no
 * engine is returned.
 */
#include "Database.h"
#include "Engine.h"

namespace varnok {

std::unique_ptr<Engine> openServerEngine(const QString &alias)
{
    throw DataError(QStringLiteral("Сервер баз данных %1: эта сборка программы работает только с папкой базы данных")
                        .arg(Database::withoutPassword(alias)));
}

} // namespace varnok
