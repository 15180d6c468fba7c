#include "StockFixture.h"

#include "Schema.h"

using namespace varnok;
using namespace varnok::testing;

namespace {

struct ReturnsTest : StockFixture {
    qint64 sale = 0, saleLine = 0, receipt = 0, receiptLine = 0;

    void SetUp() override
    {
        StockFixture::SetUp();
        receipt = insert(QStringLiteral("INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK, ID_POSTAVSHIK) "
                                        "VALUES ('2026-02-02', 'П-311', 'АО «Мельница»', 1)"),
                         {});
        receiptLine = insert(QStringLiteral("INSERT INTO TOV_PRIH (NAME_TOVAR, ID_TOVAR, PRICE_TOVAR, ID_PRIHOD_DOC, "
                                            "KOLVO_TOVAR) VALUES ('Гречка ядрица, 800 г', 1, 61.40, ?1, 40)"),
                             {receipt});
        sale = insert(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, CLIENT, ID_CLIENT) "
                                     "VALUES ('2026-02-10', '1187', 'ООО «Вега»', 1)"),
                      {});
        saleLine = insert(QStringLiteral("INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, PRICE, ID_SALE, NDS, NALOG, "
                                         "KOLVO_TOVAR) VALUES ('Гречка ядрица, 800 г', 1, 96.30, ?1, 20, NULL, 10)"),
                          {sale});
    }
    // A message of the write's refusal, empty when it went through (then taken back).
    QString tryWrite(const QString &sql)
    {
        try {
            Database::Action act(*t.db);
            t.exec(sql);
            return {};
        } catch (const DataError &e) {
            return e.message();
        }
    }
};

// Another tool's writes on the original documents meet the same guards as the program's.
TEST_F(ReturnsTest, OriginalLinesAReturnRefersToCannotGoOrShrinkBelowTheReturned)
{
    const qint64 in = insert(QStringLiteral("INSERT INTO DOC_VOZP (DATA_VOZP, N_VOZP, ID_SALE, ID_CLIENT, CLIENT, PROVEDEN) "
                                            "VALUES ('2026-02-12', 'В-7', ?1, 1, 'ООО «Вега»', '+')"),
                             {sale});
    insert(QStringLiteral("INSERT INTO TOV_VOZP (ID_VOZP, ID_TOVAR_SALE, ID_TOVAR, PRICE, KOLVO) VALUES (?1, ?2, 1, 96.30, 4)"),
           {in, saleLine});
    const qint64 out = insert(QStringLiteral("INSERT INTO DOC_VOZV (DATA_VOZV, N_VOZV, ID_PRIHOD_DOC, PROVEDEN) "
                                             "VALUES ('2026-02-14', 'ВП-2', ?1, NULL)"),
                              {receipt});
    insert(QStringLiteral("INSERT INTO TOV_VOZV (ID_VOZV, ID_TOVAR_PRIHOD, ID_TOVAR, PRICE, KOLVO) VALUES (?1, ?2, 1, 61.40, 15)"),
           {out, receiptLine});
    struct Case {
        QString sql;
        const char *refusedBy; // the return the refusal names, or nothing
    };
    const QString s = QString::number(saleLine), r = QString::number(receiptLine);
    const Case cases[] = {
        {QStringLiteral("UPDATE TOV_SALE SET KOLVO_TOVAR = 3 WHERE ID_TOVAR_SALE = ") + s, "Возврат от покупателя"},
        {QStringLiteral("UPDATE TOV_SALE SET KOLVO_TOVAR = NULL WHERE ID_TOVAR_SALE = ") + s, "Возврат от покупателя"},
        {QStringLiteral("UPDATE TOV_SALE SET KOLVO_TOVAR = 4 WHERE ID_TOVAR_SALE = ") + s, nullptr},
        {QStringLiteral("UPDATE TOV_SALE SET PRICE = 99 WHERE ID_TOVAR_SALE = ") + s, nullptr},
        {QStringLiteral("UPDATE TOV_SALE SET ID_TOVAR = 2 WHERE ID_TOVAR_SALE = ") + s, "Возврат от покупателя"},
        {QStringLiteral("DELETE FROM TOV_SALE WHERE ID_TOVAR_SALE = ") + s, "Возврат от покупателя"},
        {QStringLiteral("DELETE FROM DOC_SALE WHERE ID_SALE = %1").arg(sale), "Возврат от покупателя"},
        // The supplier return is a draft: it has taken nothing back yet, but it refers to the line.
        {QStringLiteral("UPDATE TOV_PRIH SET KOLVO_TOVAR = 1 WHERE ID_TOVAR_PRIHOD = ") + r, nullptr},
        {QStringLiteral("DELETE FROM TOV_PRIH WHERE ID_TOVAR_PRIHOD = ") + r, "Возврат поставщику"},
        {QStringLiteral("DELETE FROM DOC_PRIH WHERE ID_PRIHOD_DOC = %1").arg(receipt), "Возврат поставщику"},
    };
    for (const Case &c : cases) {
        const QString message = tryWrite(c.sql);
        if (c.refusedBy) {
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.refusedBy))) << c.sql.toStdString() << " -> " << message.toStdString();
        } else {
            EXPECT_EQ(message, QString()) << c.sql.toStdString();
        }
    }
    if (t.isServer()) { // the server names the document
        EXPECT_TRUE(tryWrite(cases[0].sql).contains(QStringLiteral("№ В-7 от 12.02.2026")));
    }
    // Once the return is posted, the receipt line is held at what it took back.
    t.exec(QStringLiteral("UPDATE DOC_VOZV SET PROVEDEN = '+' WHERE ID_VOZV = %1").arg(out));
    EXPECT_TRUE(tryWrite(cases[7].sql).contains(QStringLiteral("Возврат поставщику")));
    EXPECT_EQ(tryWrite(QStringLiteral("UPDATE TOV_PRIH SET KOLVO_TOVAR = 15 WHERE ID_TOVAR_PRIHOD = ") + r), QString());
    // Without returns the lines are free, negative quantities included.
    t.exec(QStringLiteral("DELETE FROM TOV_VOZP"));
    t.exec(QStringLiteral("DELETE FROM TOV_VOZV"));
    EXPECT_EQ(tryWrite(QStringLiteral("UPDATE TOV_SALE SET KOLVO_TOVAR = -2 WHERE ID_TOVAR_SALE = ") + s), QString());
    EXPECT_EQ(tryWrite(QStringLiteral("DELETE FROM TOV_SALE WHERE ID_TOVAR_SALE = ") + s), QString());
}

TEST_F(ReturnsTest, TheReturnTablesAreMadeWithTheBooks)
{
    QStringList names;
    for (const TableDef &d : addedTables())
        names << d.name;
    for (const char *n : {"DOC_VOZP", "TOV_VOZP", "DOC_VOZV", "TOV_VOZV"}) {
        EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;
        EXPECT_TRUE(t.db->tableExists(QString::fromLatin1(n))) << n;
    }
    EXPECT_EQ(missingAddedTables(*t.db), QStringList());
    EXPECT_EQ(missingSchemaObjects(*t.db), QStringList());
}

} // namespace
