#pragma once
#include "Database.h"
#include "Schema.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

namespace varnok::testing {

// The server the tests run against instead of SQLite: VARNOK_TEST_PG, a connection string for
// the throwaway cluster (without dbname); empty: SQLite files.
inline QString testServer() { return qEnvironmentVariable("VARNOK_TEST_PG"); }
inline bool onServer() { return !testServer().isEmpty(); }

// A database of its own on the test server, dropped when the object goes.
class ServerDatabase {
public:
    ServerDatabase()
    {
        static QAtomicInt counter;
        name_ = QStringLiteral("varnok_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddOrdered(1));
        admin([&](Database &db) {
            db.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
            db.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8' "
                                   "STRATEGY FILE_COPY")
                        .arg(name_));
        });
    }
    ~ServerDatabase()
    {
        try {
            admin([&](Database &db) { db.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_)); });
        } catch (const DataError &) {
            // The cluster goes at the end of the run anyway.
        }
    }
    ServerDatabase(const ServerDatabase &) = delete;
    ServerDatabase &operator=(const ServerDatabase &) = delete;
    QString alias() const { return testServer() + QStringLiteral(" dbname=") + name_; }
    const QString &name() const { return name_; }

private:
    template <class F> static void admin(F f)
    {
        Database db;
        db.openAlias(testServer() + QStringLiteral(" dbname=postgres"));
        f(db);
    }
    QString name_;
};

// A fresh database with the eighteen tables: a folder of its own with the SQLite file, or a
// database of its own on the test server.
struct TempDatabase {
    QTemporaryDir dir;
    std::unique_ptr<ServerDatabase> server;
    std::unique_ptr<Database> db;

    TempDatabase()
    {
        if (onServer())
            server = std::make_unique<ServerDatabase>();
        db = std::make_unique<Database>();
        db->setSchema(&schema());
        db->openAlias(alias(), true);
        createTables(*db);
    }
    ~TempDatabase() { db.reset(); }
    bool isServer() const { return server != nullptr; }
    // What VARNOK_DB would say to open this database.
    QString alias() const { return server ? server->alias() : dir.path(); }
    // The SQLite file (only on SQLite).
    QString path() const { return dir.path() + QStringLiteral("/varnok.sqlite"); }
    void reopen()
    {
        db = std::make_unique<Database>();
        db->setSchema(&schema());
        db->openAlias(alias());
    }
    // Another workstation's connection to the same database (a second program on the file).
    std::unique_ptr<Database> another() const
    {
        auto other = std::make_unique<Database>();
        other->setSchema(&schema());
        other->openAlias(alias());
        return other;
    }
    qint64 scalar(const QString &sql)
    {
        auto st = db->prepare(sql);
        return st.step() ? st.int64(0) : -1;
    }
    QVariant value(const QString &sql)
    {
        auto st = db->prepare(sql);
        return st.step() ? st.value(0) : QVariant();
    }
    void exec(const QString &sql) { db->exec(sql); }
};

} // namespace varnok::testing
