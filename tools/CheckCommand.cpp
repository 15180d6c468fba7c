#include "CheckDatabase.h"
#include "Cli.h"

#include "Database.h"
#include "Journal.h"
#include "Schema.h"

namespace varnok::cli {

int checkCommand(const QStringList &args, Output &io)
{
    if (!args.isEmpty()) {
        io.err << "Команда check не принимает параметров: " << args.join(QLatin1Char(' ')) << '\n';
        return 2;
    }
    Database db;
    db.setSchema(&schema());
    db.open(); // a missing folder or file, or a file that is not a database, fails here
    QStringList problems = databaseProblems(db);
    problems << bookProblems(db);
    problems << journalProblems(db);
    QStringList advice;
    try {
        advice = databaseAdvice(db);
    } catch (const DataError &) {
        // What cannot be read is among the problems already.
    }
    auto advise = [&] {
        for (const auto &a : advice)
            io.out << "  Совет: " << a << '\n';
    };
    if (problems.isEmpty()) {
        io.out << "База данных в порядке: " << db.displayName() << '\n';
        advise();
        return 0;
    }
    io.err << "В базе данных " << db.displayName() << " найдены ошибки (" << problems.size() << "):\n";
    for (const auto &p : problems)
        io.err << "  - " << p << '\n';
    advise();
    return 1;
}

} // namespace varnok::cli
