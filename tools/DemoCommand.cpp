#include "Cli.h"
#include "DemoData.h"
#include "DemoWriter.h"

#include "Database.h"
#include "Schema.h"

namespace varnok::cli {

void requireEmptyTables(Database &db)
{
    const QStringList older = missingAddedTables(db); // a database of an older version gets the eighteen
    QStringList seeded;
    for (const SchemaFeature &f : schemaFeatures())
        seeded += f.seeded;
    for (const TableDef *t : allTables()) {
        // The code books hold what init wrote.
        if (older.contains(t->displayName) || seeded.contains(t->name))
            continue;
        db.tableDef(t->name); // a missing table or column fails here, naming it
        auto st = db.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"%1\")").arg(t->name));
        st.step();
        if (st.int64(0) != 0)
            throw DataError(QStringLiteral("Таблица %1 уже содержит записи; демонстрационные данные "
                                           "загружаются только в пустую базу, она не изменена")
                                .arg(t->displayName));
    }
}

void loadDemo(Database &db, bool big)
{
    requireEmptyTables(db);
    if (big)
        db.setBulkLoad(true); // the whole load is one transaction

    Database::Action act(db);
    {
        DemoWriter w(db);
        big ? writeBig(w) : writeSample(w);
        w.finish();
    }
    act.commit();
    if (big)
        db.setBulkLoad(false);
    // Statistics of the loaded books, so that report queries start from the period's documents.
    db.analyze();
}

int demoCommand(const QStringList &args, Output &io)
{
    bool big = false;
    for (const QString &a : args) {
        if (a == QLatin1String("--big")) {
            big = true;
        } else {
            io.err << "Неизвестный параметр команды demo: " << a << '\n';
            return 2;
        }
    }
    Database db;
    db.setSchema(&schema());
    db.open();
    loadDemo(db, big);
    io.out << (big ? "Загружен большой набор данных для замеров: " : "Загружены демонстрационные данные: ")
           << db.displayName() << '\n';
    return 0;
}

} // namespace varnok::cli
