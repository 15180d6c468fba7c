#pragma once
#include "Database.h"
#include "Schema.h"

#include <QTemporaryDir>
#include <memory>

namespace varnok::testing {

// A fresh database with the eighteen tables in a folder of its own.
struct TempDatabase {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;

    TempDatabase()
    {
        db = std::make_unique<Database>();
        db->setSchema(&schema());
        db->openFile(path(), true);
        createTables(*db);
    }
    QString path() const { return dir.path() + QStringLiteral("/varnok.sqlite"); }
    void reopen()
    {
        db = std::make_unique<Database>();
        db->setSchema(&schema());
        db->openFile(path());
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
