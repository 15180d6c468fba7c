/*
 * Seeds a temporary database with a small stock of goods and gives tests short ways to write
 * documents, move goods and compare state. SetUp inserts the rows with plain SQL and only then
 * builds the modules over the same database, so a derived fixture has to call it before adding its
 * own goods. Document helpers insert headers and lines directly and return row ids that later
 * calls take, while sales and receipts go through the modules' tables. The reading helpers query
 * the database itself, so they see what either route has stored.
 */
#pragma once
#include "Modules.h"

#include "StockDocuments.h"
#include "QtPrint.h"
#include "StockLedger.h"

#include <gtest/gtest.h>

namespace varnok::testing {

// Two warehouses: «Центральный» with the groups «Крупы» and «Бакалея», «Северный» with «Крупы»;
// goods in the first with their openings in the ledger, dated 01.01.2026.
struct StockFixture : ::testing::Test {
    // Declared before m so that it is destroyed after it: the modules are built on this database
    // and must not outlive it.
    TempDatabase t;
    std::unique_ptr<Modules> m;

    void SetUp() override
    {
        t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный'), ('Северный')"));
        // The numbers rely on insertion order in empty tables: the warehouses get ids 1 and 2,
        // these groups 1 to 3, so good(2, ...) lands in «Бакалея». GROUP is an SQL keyword and
        // needs the quotes.
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD, SEL) VALUES ('Крупы', 1, 'Y'), ('Бакалея', 1, NULL), "
                              "('Крупы', 2, NULL)"));
        // id, group, name, code, purchase price, opening
        good(1, "Гречка ядрица, 800 г", "КР-0101", 61.40, 120);
        good(1, "Рис круглозёрный, 900 г", "КР-0102", 74.15, 80);
        good(2, "Сахар-песок, мешок 50 кг", "БК-0201", 3125.00, 14);
        good(2, "Соль поваренная, 1 кг", "", 18.90, 300);
        // Refers to the second product inserted above, so the order of the good() calls matters.
        t.exec(QStringLiteral("INSERT INTO DEKLAR (N_DECLAR, ID_TOVAR) VALUES ('10130030/220103/0002048', 2)"));
        t.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT) VALUES ('ООО «Вега»')"));
        m = std::make_unique<Modules>(t);
        installStockRules(*m->dm2);
    }
    // Writes the opening quantity twice, as the product's balance and as its OPEN movement, so
    // that the two agree from the start.
    void good(int group, const char *name, const char *code, double price, double opening)
    {
        auto st = t.db->prepare(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, ED_IZM, PRICE_PRIH, PRICE_RASH, "
                                               "OSTATOK, COMMENT) VALUES (?1, ?2, ?3, 'шт', ?4, ?5, ?6, 'Хранить в сухом месте')"));
        st.bind(1, QString::fromUtf8(name));
        st.bind(2, group);
        // An empty code is stored as NULL, not as an empty string; the salt above is such a
        // product.
        st.bind(3, *code ? QVariant(QString::fromUtf8(code)) : QVariant());
        st.bind(4, price);
        // The selling price is the purchase price plus a quarter: 61.40 gives 76.75.
        st.bind(5, price * 1.25);
        st.bind(6, opening);
        st.run();
        // Must be read before the movement is inserted, since that insert replaces the last row
        // id.
        const qint64 id = t.db->lastInsertRowId();
        auto o = t.db->prepare(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, STAMP) "
                                              "VALUES ('2026-01-01', ?1, ?2, ?3, 'OPEN', '2026-01-01 08:00:00')"));
        o.bind(1, id);
        o.bind(2, opening);
        o.bind(3, price);
        o.run();
    }
    double stock(qint64 id) { return t.value(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = %1").arg(id)).toDouble(); }
    QStringList problems() { return stockLedgerProblems(*t.db); }
    // Values go to ?1, ?2 and so on in list order. The returned id belongs to this statement only
    // if it really inserted a row.
    qint64 insert(const QString &sql, std::initializer_list<QVariant> values)
    {
        auto st = t.db->prepare(sql);
        int i = 1;
        for (const QVariant &v : values)
            st.bind(i++, v);
        st.run();
        return t.db->lastInsertRowId();
    }
    // Creates the header alone; the product lines have to be added before counted() or book() can
    // find them.
    qint64 count(const QString &date, const QString &time, qint64 sklad = 1, const char *all = "+")
    {
        return insert(QStringLiteral("INSERT INTO DOC_INV (DATA_INV, TIME_INV, N_INV, ID_SKLAD, VSE_GROUP, KOMISSIA, MOL) "
                                     "VALUES (?1, ?2, '1', ?3, ?4, 'Петров И. С., Кузнецова О. В.', 'Смирнов П. А.')"),
                      {date, time, sklad, QString::fromLatin1(all)});
    }
    // Updates an existing line, so a product that is not on the document is passed over silently.
    // A null qty clears the count.
    void counted(qint64 doc, qint64 good, const QVariant &qty)
    {
        auto st = t.db->prepare(QStringLiteral("UPDATE TOV_INV SET KOLVO_FAKT = ?1 WHERE ID_INV = ?2 AND ID_TOVAR = ?3"));
        st.bind(1, qty);
        st.bind(2, doc);
        st.bind(3, good);
        st.run();
    }
    double book(qint64 doc, qint64 good)
    {
        return t.value(QStringLiteral("SELECT KOLVO_UCH FROM TOV_INV WHERE ID_INV = %1 AND ID_TOVAR = %2").arg(doc).arg(good)).toDouble();
    }
    qint64 writeOff(const QString &date)
    {
        return insert(QStringLiteral("INSERT INTO DOC_SPIS (DATA_SPIS, N_SPIS, ID_SKLAD) VALUES (?1, '1', 1)"), {date});
    }
    // Writes just the header, by default from the first warehouse to the second.
    qint64 transfer(const QString &date, qint64 from = 1, qint64 to = 2)
    {
        return insert(QStringLiteral("INSERT INTO DOC_PEREM (DATA_PEREM, N_PEREM, ID_SKLAD, ID_SKLAD_TO) VALUES (?1, '1', ?2, ?3)"),
                      {date, from, to});
    }
    // A write-off or transfer line as the document window leaves it: name and price from the goods.
    qint64 line(const StockDocKind &k, qint64 doc, qint64 good, const QVariant &qty, const QString &reason = {})
    {
        const bool spis = k.id == StockDocKind::Id::WriteOff;
        // A write-off adds the PRICHINA column and ?4 for the reason; a transfer has neither, and
        // its reason argument is ignored. The product must exist: otherwise the SELECT yields no
        // row, nothing is inserted and the returned id is an earlier one. SUMMA is not among the
        // columns written.
        return insert(QStringLiteral("INSERT INTO %1 (%2, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE, KOLVO%3) "
                                     "SELECT ?1, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE_PRIH, ?2%4 FROM TOVAR WHERE ID_TOVAR = ?3")
                          .arg(k.lineTable, k.docKey, spis ? QStringLiteral(", PRICHINA") : QString(),
                               spis ? QStringLiteral(", ?4") : QString()),
                      spis ? std::initializer_list<QVariant>{doc, qty, good, reason}
                           : std::initializer_list<QVariant>{doc, qty, good});
    }
    // A sale of one product through the sales rules.
    void sell(const char *date, qint64 good, double qty)
    {
        // The header is posted before the line is appended, because the line is given no document
        // key here and depends on the current header. Client 1 is the one SetUp inserts.
        TDataModule2 &dm = *m->dm2;
        dm.DocTable->append();
        dm.DocTable->fieldByName(u"DATA_SALE").setAsString(QString::fromLatin1(date));
        dm.DocTable->fieldByName(u"ID_CLIENT").setAsInteger(1);
        dm.DocTable->post();
        dm.SaleTable->append();
        dm.SaleTable->fieldByName(u"ID_TOVAR").setAsInteger(good);
        dm.SaleTable->fieldByName(u"PRICE").setAsFloat(100);
        dm.SaleTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(qty);
        dm.SaleTable->post();
    }
    void receive(const char *date, qint64 good, double qty)
    {
        // Same order as in sell(): header first, then its line. The price is a fixed 50, whatever
        // the product's own purchase price.
        TDataModule1 &dm = *m->dm1;
        dm.DocPrihodTable->append();
        dm.DocPrihodTable->fieldByName(u"DATE_PRIHOD").setAsString(QString::fromLatin1(date));
        dm.DocPrihodTable->post();
        dm.TovarPrihodTable->append();
        dm.TovarPrihodTable->fieldByName(u"ID_TOVAR").setAsInteger(good);
        dm.TovarPrihodTable->fieldByName(u"PRICE_TOVAR").setAsFloat(50);
        dm.TovarPrihodTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(qty);
        dm.TovarPrihodTable->post();
    }
    // What a refused action must leave exactly as it was.
    QString books()
    {
        // The snapshot is plain text, a bar after each value and a newline after each row, so
        // product 1 with 120 in stock reads "1|120|". Each row query is ordered by key to make two
        // snapshots comparable. A change outside the selected columns does not show.
        QString out;
        for (const char *sql : {"SELECT ID_TOVAR, OSTATOK FROM TOVAR ORDER BY ID_TOVAR",
                                "SELECT ID_DVIG, ID_TOVAR, KOLVO FROM DVIG_TOV ORDER BY ID_DVIG",
                                "SELECT ID_INV, PROVEDEN FROM DOC_INV ORDER BY ID_INV",
                                "SELECT ID_TOV_INV, KOLVO_UCH FROM TOV_INV ORDER BY ID_TOV_INV",
                                "SELECT ID_SPIS, PROVEDEN FROM DOC_SPIS ORDER BY ID_SPIS",
                                "SELECT ID_PEREM, PROVEDEN FROM DOC_PEREM ORDER BY ID_PEREM",
                                "SELECT ID_TOV_PEREM, ID_TOVAR_TO FROM TOV_PEREM ORDER BY ID_TOV_PEREM",
                                "SELECT count(*) FROM \"GROUP\""}) {
            auto st = t.db->prepare(QString::fromLatin1(sql));
            while (st.step()) {
                for (int c = 0; c < st.columnCount(); ++c)
                    out += st.value(c).toString() + QLatin1Char('|');
                out += QLatin1Char('\n');
            }
        }
        return out;
    }
    // The refusal's message, with the books unchanged by it.
    template <class F> QString refused(F f)
    {
        // Only DataError is caught; another exception leaves the helper. If f throws nothing the
        // message stays empty, so the caller has to check the text to know that a refusal took
        // place.
        const QString before = books();
        QString message;
        try {
            f();
        } catch (const DataError &e) {
            message = e.message();
        }
        EXPECT_EQ(books(), before) << "a refused action changed the books: " << message.toStdString();
        return message;
    }
};

} // namespace varnok::testing
