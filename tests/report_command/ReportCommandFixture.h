#pragma once
// The sample database of varnok-cli demo in a folder of its own, and the tool's commands run
// in-process on it.
#include "CliRun.h"
#include "Database.h"
#include "Schema.h"
#include "TempDatabase.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace varnok::testing {

struct ReportCommandFixture : ::testing::Test {
    QTemporaryDir tmp;
    QString out, err;
    // On the test server the sample goes into a database of its own there; files stay in tmp.
    std::unique_ptr<ServerDatabase> server;
    QString alias() const { return server ? server->alias() : tmp.path(); }

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        if (onServer())
            server = std::make_unique<ServerDatabase>();
        qputenv(Database::aliasName, alias().toLocal8Bit());
        ASSERT_EQ(run({QStringLiteral("init")}), 0) << err.toStdString();
        ASSERT_EQ(run({QStringLiteral("demo")}), 0) << err.toStdString();
    }
    void TearDown() override { qunsetenv(Database::aliasName); }

    int run(const QStringList &args) { return varnok::testing::runCli(args, out, err); }
    QString file(const QString &name) const { return tmp.filePath(name); }
    std::unique_ptr<Database> openDb() const
    {
        auto db = std::make_unique<Database>();
        db->setSchema(&schema());
        db->openAlias(alias());
        return db;
    }
    static qint64 scalar(Database &db, const QString &sql)
    {
        auto st = db.prepare(sql);
        return st.step() ? st.int64(0) : -1;
    }
    static QByteArray readAll(const QString &name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A figure as the system prints it: "1234.50" with the locale's decimal separator.
inline QString num(const char *s) { return QString::fromUtf8(s).replace(u'.', QLocale::system().decimalPoint()); }

} // namespace varnok::testing
