// lock-date: shows, sets or clears «Дата запрета изменений».
#include "Cli.h"

#include "Database.h"
#include "LockDate.h"
#include "Schema.h"

namespace varnok::cli {

int lockDateCommand(const QStringList &args, Output &io)
{
    if (args.size() > 1) {
        io.err << "Лишний аргумент: " << args.mid(1).join(QLatin1Char(' ')) << '\n'
               << "Использование: varnok-cli lock-date [ДД.ММ.ГГГГ|--clear]\n";
        return 2;
    }
    // Stays invalid for --clear, and setLockDate is given that invalid date to remove the lock.
    // Without an argument the date is not used at all, because change is false.
    QDate date;
    const bool change = !args.isEmpty();
    if (change && args.front() != u"--clear") {
        date = QDate::fromString(args.front(), QStringLiteral("dd.MM.yyyy"));
        if (!date.isValid()) {
            io.err << "Дата запрета изменений указывается как ДД.ММ.ГГГГ, а не «" << args.front() << "».\n"
                   << "Использование: varnok-cli lock-date [ДД.ММ.ГГГГ|--clear]\n";
            return 2;
        }
    }
    Database db;
    db.setSchema(&schema());
    db.open();
    // Checked before setting as well as showing, since both work with this table.
    if (!db.tableExists(QStringLiteral("ZAPRET"))) {
        io.err << "В базе данных " << db.displayName()
               << " нет таблицы ZAPRET.db: она создана прежней версией программы; её добавит команда "
                  "varnok-cli upgrade\n";
        return 1;
    }
    if (change)
        setLockDate(db, date);
    // Read back from the database instead of repeating the argument, so the message tells what is
    // now stored; the plain query without arguments ends in the same lines.
    const QDate now = lockDate(db);
    if (now.isValid())
        io.out << "Дата запрета изменений: " << now.toString(QStringLiteral("dd.MM.yyyy")) << '\n';
    else
        io.out << "Дата запрета изменений не установлена\n";
    return 0;
}

} // namespace varnok::cli
