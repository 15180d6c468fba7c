// Two programs on one database file: each workstation has its own connection, data modules and
// rules, as two copies of the program on two computers would.
#include "Modules.h"
#include "Workstation.h"

#include "AmountInWords.h"
#include "QtPrint.h"
#include "RunAction.h"
#include "Table.h"

#include <gtest/gtest.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

const QString changedByOther = QStringLiteral("Запись изменена другим пользователем");


struct TwoWorkstations : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<Workstation> a, b;
    Table *ca = nullptr, *cb = nullptr; // each workstation's clients

    void SetUp() override
    {
        seedCatalogue(t, {1'250'000.0, 380'000.0, 4'200.0});
        t.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT, ADRESS, TELEPHONE) VALUES ('ООО \"Север\"', 'Тверь', NULL)"));
        a = std::make_unique<Workstation>(t.alias());
        b = std::make_unique<Workstation>(t.alias());
        ca = a->dm2->ClientTable;
        cb = b->dm2->ClientTable;
    }
    // Both workstations on the same client, as read before either changes it.
    void bothOnClient(qint64 rowId)
    {
        ASSERT_TRUE(ca->moveToRowId(rowId));
        ASSERT_TRUE(cb->moveToRowId(rowId));
    }
    double stock(int id) { return t.value(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = %1").arg(id)).toDouble(); }
    QVariant stored(const QString &sql) { return t.value(sql); }

    static void newHeader(Workstation &w, const QString &waybill)
    {
        Table *doc = w.dm2->DocTable;
        doc->append();
        doc->fieldByName(u"DATA_SALE").setAsDate(QDate(2026, 3, 15));
        doc->fieldByName(u"N_NAKLAD").setAsString(waybill);
        doc->fieldByName(u"ID_CLIENT").setAsInteger(1);
        doc->post();
    }
    static void addLine(Workstation &w, int product, double qty, double price)
    {
        Table *s = w.dm2->SaleTable;
        s->append();
        s->fieldByName(u"ID_TOVAR").setAsInteger(product);
        s->fieldByName(u"PRICE").setAsFloat(price);
        s->fieldByName(u"KOLVO_TOVAR").setAsFloat(qty);
        s->fieldByName(u"NDS").setAsFloat(20);
        s->fieldByName(u"NALOG").setAsFloat(5);
        s->post();
    }
    // The header's totals and words as its stored lines give them; empty when they agree.
    QString headerMismatch(qint64 idSale)
    {
        auto st = t.db->prepare(QStringLiteral(
            "SELECT D.DOC_SUMMA, D.SUMMA_STRING, (SELECT SUM(SUMMA) FROM TOV_SALE L WHERE L.ID_SALE = D.ID_SALE), "
            "D.DOC_NDS, (SELECT SUM(SUMMA_NDS) FROM TOV_SALE L WHERE L.ID_SALE = D.ID_SALE) "
            "FROM DOC_SALE D WHERE D.ID_SALE = ?1"));
        st.bind(1, idSale);
        if (!st.step())
            return QStringLiteral("нет документа");
        const double lines = st.value(2).toDouble();
        if (std::abs(st.value(0).toDouble() - lines) > 1e-6)
            return QStringLiteral("итог %1, строки %2").arg(st.value(0).toDouble()).arg(lines);
        if (st.value(1).toString() != AmountInWords(lines))
            return QStringLiteral("сумма прописью: %1").arg(st.value(1).toString());
        if (std::abs(st.value(3).toDouble() - st.value(4).toDouble()) > 1e-6)
            return QStringLiteral("НДС не равен строкам");
        return {};
    }
};

// ---------------------------------------------------------------- the dataset layer

TEST_F(TwoWorkstations, AnEditOfARowChangedMeanwhileIsRefusedAndKeepsWhatWasTyped)
{
    ASSERT_NO_FATAL_FAILURE(bothOnClient(2));
    ca->edit();
    ca->fieldByName(u"TELEPHONE").setAsString(QStringLiteral("8-4822-55-10"));
    cb->edit();
    cb->fieldByName(u"ADRESS").setAsString(QStringLiteral("Тверь, ул. Советская, 5"));
    cb->post();

    EXPECT_EQ(refusal([&] { ca->post(); }), changedByOther);
    // Nothing of A's was written; A is still editing, with what it typed over what B stored.
    EXPECT_TRUE(stored(QStringLiteral("SELECT TELEPHONE FROM CLIENT WHERE ID_CLIENT = 2")).isNull());
    EXPECT_EQ(ca->state(), Dataset::State::Edit);
    EXPECT_EQ(ca->fieldByName(u"TELEPHONE").asString(), QStringLiteral("8-4822-55-10"));
    EXPECT_EQ(ca->fieldByName(u"ADRESS").asString(), QStringLiteral("Тверь, ул. Советская, 5"));

    // Posted again it goes through: both changes are kept.
    ca->post();
    EXPECT_EQ(stored(QStringLiteral("SELECT TELEPHONE || ' / ' || ADRESS FROM CLIENT WHERE ID_CLIENT = 2")).toString(),
              QStringLiteral("8-4822-55-10 / Тверь, ул. Советская, 5"));
}

TEST_F(TwoWorkstations, EmptyFieldsCompareAsEmptyWhenTheRowIsChecked)
{
    // TELEPHONE is null as read: unchanged it lets the post through; filled or emptied by the
    // other workstation it refuses it.
    struct Case {
        const char *before; // stored when both read the row
        const char *other;  // what B stores meanwhile; nullptr: B does not touch it
        bool refused;
    } cases[] = {
        {nullptr, nullptr, false},
        {nullptr, "8-800", true},
        {"8-800", "", true},
        {"8-800", nullptr, false},
    };
    for (const auto &c : cases) {
        t.exec(QStringLiteral("UPDATE CLIENT SET TELEPHONE = %1, FAX = NULL WHERE ID_CLIENT = 2")
                   .arg(c.before ? QStringLiteral("'%1'").arg(QLatin1String(c.before)) : QStringLiteral("NULL")));
        ASSERT_TRUE(ca->moveToRowId(2));
        ca->edit();
        ca->fieldByName(u"FAX").setAsString(QStringLiteral("8-4822-00"));
        if (c.other) {
            ASSERT_TRUE(cb->moveToRowId(2));
            cb->edit();
            cb->fieldByName(u"TELEPHONE").setValue(*c.other ? QVariant(QString::fromUtf8(c.other)) : QVariant());
            cb->post();
        }
        const QString why = refusal([&] { ca->post(); });
        EXPECT_EQ(why, c.refused ? changedByOther : QString()) << (c.before ? c.before : "null") << " -> "
                                                                << (c.other ? c.other : "-");
        ca->cancel();
    }
}

TEST_F(TwoWorkstations, AnEditStartsFromTheStoredRow)
{
    ASSERT_NO_FATAL_FAILURE(bothOnClient(2));
    cb->edit();
    cb->fieldByName(u"ADRESS").setAsString(QStringLiteral("Клин"));
    cb->post();
    ca->edit();
    EXPECT_EQ(ca->fieldByName(u"ADRESS").asString(), QStringLiteral("Клин"));
    ca->fieldByName(u"TELEPHONE").setAsString(QStringLiteral("22-33"));
    ca->post();
    EXPECT_EQ(stored(QStringLiteral("SELECT ADRESS FROM CLIENT WHERE ID_CLIENT = 2")).toString(), QStringLiteral("Клин"));

    // B's row is read again on request; then B deletes it, and A can no longer edit it: it
    // leaves A's rows.
    cb->refreshCurrent();
    EXPECT_EQ(cb->fieldByName(u"TELEPHONE").asString(), QStringLiteral("22-33"));
    cb->remove();
    const int before = ca->rowCount();
    EXPECT_NE(refusal([&] { ca->edit(); }), QString());
    EXPECT_EQ(ca->state(), Dataset::State::Browse);
    EXPECT_EQ(ca->rowCount(), before - 1);
}

TEST_F(TwoWorkstations, ADeleteOfARowChangedOrDeletedMeanwhileIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(bothOnClient(2));
    cb->edit();
    cb->fieldByName(u"ADRESS").setAsString(QStringLiteral("Клин"));
    cb->post();
    EXPECT_EQ(refusal([&] { ca->remove(); }), changedByOther);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM CLIENT WHERE ID_CLIENT = 2")), 1);
    // The refusal read the row again: now A sees what B stored, and may delete it.
    ASSERT_EQ(ca->currentRowId(), 2);
    EXPECT_EQ(ca->fieldByName(u"ADRESS").asString(), QStringLiteral("Клин"));
    ca->remove();
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM CLIENT WHERE ID_CLIENT = 2")), 0);
}

TEST_F(TwoWorkstations, ARefreshShowsTheOthersRowsAndKeepsTheRowAndItsDetail)
{
    newHeader(*a, QStringLiteral("Р-201"));
    newHeader(*a, QStringLiteral("Р-202"));
    addLine(*a, 1, 4, 18'000);
    Table *docA = a->dm2->DocTable, *linesA = a->dm2->SaleTable;
    ASSERT_EQ(docA->currentRowId(), 2);

    Table *docB = b->dm2->DocTable;
    docB->reopen();
    ASSERT_TRUE(docB->moveToRowId(2));
    docB->edit();
    docB->fieldByName(u"N_NAKLAD").setAsString(QStringLiteral("Р-202/Б"));
    docB->post();
    addLine(*b, 2, 150, 99.9);
    ASSERT_TRUE(docB->moveToRowId(1));
    docB->remove();
    newHeader(*b, QStringLiteral("Р-203"));

    EXPECT_EQ(linesA->rowCount(), 1); // A has not looked yet
    docA->refresh();
    EXPECT_EQ(docA->rowCount(), 2);
    EXPECT_EQ(docA->currentRowId(), 2);
    EXPECT_EQ(docA->fieldByName(u"N_NAKLAD").asString(), QStringLiteral("Р-202/Б"));
    EXPECT_DOUBLE_EQ(docA->fieldByName(u"DOC_SUMMA").asFloat(), 4 * 18'000 + 150 * 99.9);
    EXPECT_EQ(linesA->rowCount(), 2);
}

// ---------------------------------------------------------------- the rules

TEST_F(TwoWorkstations, ASalesLineChangedMeanwhileIsRefusedAndTheStockStaysExact)
{
    newHeader(*a, QStringLiteral("Р-101"));
    addLine(*a, 1, 3, 1'999.90);
    ASSERT_EQ(stock(1), 1'250'000 - 3);
    Table *sb = b->dm2->SaleTable, *sa = a->dm2->SaleTable;
    b->dm2->DocTable->reopen();
    ASSERT_FALSE(sb->isEmpty());

    sa->edit();
    sa->fieldByName(u"KOLVO_TOVAR").setAsFloat(700);
    sb->edit();
    sb->fieldByName(u"KOLVO_TOVAR").setAsFloat(5);
    sb->post();
    ASSERT_EQ(stock(1), 1'250'000 - 5);

    // A's line still had 3 when it was read; giving 3 back over B's 5 would create 2 units.
    EXPECT_EQ(refusal([&] { sa->post(); }), changedByOther);
    EXPECT_EQ(stock(1), 1'250'000 - 5);
    EXPECT_EQ(sa->state(), Dataset::State::Edit);
    EXPECT_EQ(sa->fieldByName(u"KOLVO_TOVAR").asFloat(), 700);
    sa->post();
    EXPECT_EQ(stock(1), 1'250'000 - 700);
    EXPECT_EQ(headerMismatch(1), QString());
    EXPECT_EQ(stored(QStringLiteral("SELECT KOLVO_TOVAR FROM TOV_SALE")).toDouble(), 700);

    // Deleting a line the other changed meanwhile gives nothing back.
    sb->edit();
    sb->fieldByName(u"KOLVO_TOVAR").setAsFloat(12);
    sb->post();
    ASSERT_EQ(stock(1), 1'250'000 - 12);
    EXPECT_EQ(refusal([&] { sa->remove(); }), changedByOther);
    EXPECT_EQ(stock(1), 1'250'000 - 12);
    EXPECT_EQ(headerMismatch(1), QString());
}

TEST_F(TwoWorkstations, WhatTheRulesWriteDoesNotRefuseTheNextEdit)
{
    // A goods window of A's own and the other workstation's goods grid are editing product 1,
    // and B its header, when A's sales change the quantity on hand and the header's totals.
    Table goodsA(a->db, QStringLiteral("GoodsCard"), QStringLiteral("TOVAR.db"));
    goodsA.open();
    newHeader(*a, QStringLiteral("Р-102"));
    addLine(*a, 1, 40, 1'500);
    Table *goodsB = b->dm2->TovarTable;
    Table *docB = b->dm2->DocTable;
    docB->reopen();

    struct Edit {
        Table *ds;
        qint64 row;
        const char16_t *field;
        QVariant value;
    } edits[] = {
        {&goodsA, 1, u"PRICE_RASH", 1'650.0},
        {goodsB, 2, u"SHIFR", QStringLiteral("А-1001")},
        {docB, 1, u"N_NAKLAD", QStringLiteral("Р-102/1")},
    };
    for (const auto &e : edits) {
        ASSERT_TRUE(e.ds->moveToRowId(e.row));
        e.ds->edit();
        e.ds->fieldByName(e.field).setValue(e.value);
    }
    addLine(*a, 1, 2'500, 980.5);
    addLine(*a, 2, 75'000, 12.4);
    for (const auto &e : edits)
        EXPECT_EQ(refusal([&] { e.ds->post(); }), QString()) << e.ds->objectName().toStdString();
    // What the rules wrote stays as they wrote it.
    EXPECT_EQ(stock(1), 1'250'000 - 40 - 2'500);
    EXPECT_EQ(stock(2), 380'000 - 75'000);
    EXPECT_EQ(headerMismatch(1), QString());
    EXPECT_EQ(goodsB->fieldByName(u"OSTATOK").asFloat(), 380'000 - 75'000);
    EXPECT_EQ(goodsA.fieldByName(u"OSTATOK").asFloat(), 1'250'000 - 40 - 2'500);
    EXPECT_EQ(stored(QStringLiteral("SELECT N_NAKLAD FROM DOC_SALE")).toString(), QStringLiteral("Р-102/1"));
    EXPECT_EQ(stored(QStringLiteral("SELECT SHIFR FROM TOVAR WHERE ID_TOVAR = 2")).toString(), QStringLiteral("А-1001"));
    EXPECT_EQ(stored(QStringLiteral("SELECT PRICE_RASH FROM TOVAR WHERE ID_TOVAR = 1")).toDouble(), 1'650.0);
    EXPECT_DOUBLE_EQ(docB->fieldByName(u"DOC_SUMMA").asFloat(), 40 * 1'500 + 2'500 * 980.5 + 75'000 * 12.4);
}

TEST_F(TwoWorkstations, LinesPostedIntoOneDocumentFromBothGiveTheRightTotal)
{
    newHeader(*a, QStringLiteral("Р-103"));
    b->dm2->DocTable->reopen();
    ASSERT_TRUE(b->dm2->DocTable->moveToRowId(1));
    addLine(*a, 1, 10, 2'000);
    addLine(*b, 2, 300, 450.25);
    addLine(*a, 3, 7, 15'000);
    EXPECT_EQ(headerMismatch(1), QString());
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("SELECT DOC_SUMMA FROM DOC_SALE")).toDouble(), 20'000 + 300 * 450.25 + 105'000);
}

TEST_F(TwoWorkstations, CashEntriesFromBothOnOneDayLeaveItsValuesAsTheFormulasGive)
{
    Table *day = a->dm3->KassaTable;
    day->append();
    day->fieldByName(u"DATE_KASSA").setAsDate(QDate(2026, 3, 16));
    day->post();
    b->dm3->KassaTable->reopen();
    const double amounts[] = {125'000.50, 48'300, 1'000'000, 7'250.75};
    for (int i = 0; i < 4; ++i) {
        Workstation &w = i % 2 ? *b : *a;
        Table *e = i < 2 ? w.dm3->VhodKassaTable : w.dm3->IshodKassaTable;
        e->append();
        e->fieldByName(i < 2 ? u"VHOD_SUMMA" : u"ISHOD_SUMMA").setAsFloat(amounts[i]);
        e->post();
    }
    auto st = t.db->prepare(QStringLiteral("SELECT PRIHOD_OBOROT, RASHOD_OBOROT, ISHOD_OSTATOK, VHOD_OSTATOK FROM KASSA"));
    ASSERT_TRUE(st.step());
    const double in = amounts[0] + amounts[1], out = amounts[2] + amounts[3];
    EXPECT_DOUBLE_EQ(st.value(0).toDouble(), in);
    EXPECT_DOUBLE_EQ(st.value(1).toDouble(), out);
    EXPECT_DOUBLE_EQ(st.value(2).toDouble(), in - out);
    EXPECT_DOUBLE_EQ(st.value(3).toDouble(), 0);
}

// ---------------------------------------------------------------- retries

// A server's refusal of a concurrent transaction, injected into one statement.
struct Serialisation {
    QString statementStart;
    int times; // how many runs of that statement fail
    int *seen;
    bool operator()(const QString &sql) const
    {
        if (!sql.startsWith(statementStart))
            return false;
        if (++*seen <= times)
            throw DataError(QStringLiteral("could not serialize access due to concurrent update"),
                            DataErrorKind::Serialization);
        return false;
    }
};

TEST_F(TwoWorkstations, ARefusedActionIsRunAgainWholeAndNeverHalfApplied)
{
    newHeader(*a, QStringLiteral("Р-104"));
    addLine(*a, 1, 3, 2'000);
    Table *s = a->dm2->SaleTable;
    const QString stockDown = QStringLiteral("UPDATE TOVAR SET OSTATOK = COALESCE(OSTATOK, 0) -");
    struct Case {
        int failures;
        bool stored;
    } cases[] = {{1, true}, {actionAttempts - 1, true}, {actionAttempts, false}, {1000, false}};
    double qty = 3;
    for (const auto &c : cases) {
        int seen = 0;
        s->edit();
        s->fieldByName(u"KOLVO_TOVAR").setAsFloat(qty + 10);
        // The stock statement runs after the line and the header are written: a refusal there
        // must take both back.
        a->db.setFaultInjector(Serialisation{stockDown, c.failures, &seen});
        const QString why = refusal([&] { s->post(); });
        a->db.setFaultInjector({});
        EXPECT_EQ(seen, std::min(c.failures + 1, actionAttempts)) << c.failures;
        if (c.stored) {
            EXPECT_EQ(why, QString());
            qty += 10;
        } else {
            EXPECT_TRUE(why.contains(QStringLiteral("другие рабочие места"))) << why.toStdString();
            EXPECT_EQ(s->state(), Dataset::State::Edit);
            EXPECT_EQ(s->fieldByName(u"KOLVO_TOVAR").asFloat(), qty + 10);
            s->cancel();
        }
        EXPECT_EQ(stock(1), 1'250'000 - qty) << c.failures;
        EXPECT_EQ(stored(QStringLiteral("SELECT KOLVO_TOVAR FROM TOV_SALE")).toDouble(), qty);
        EXPECT_EQ(headerMismatch(1), QString());
    }
}

TEST_F(TwoWorkstations, ARetriedDeleteStillExpectsTheRowAsItWasSeen)
{
    newHeader(*a, QStringLiteral("Р-105"));
    addLine(*a, 1, 30, 2'000);
    // The server refuses A's delete once, after the stock was given back, and another program
    // changes the line before A runs it again: on the server while A's refused attempt is
    // still open (A holds no lock on the line yet), on SQLite, whose writer holds the whole
    // file, between the attempts.
    auto otherChangesTheLine = [&] { t.exec(QStringLiteral("UPDATE TOV_SALE SET N_DECLAR = 'ГТД-10130010'")); };
    bool refused = false;
    a->db.setFaultInjector([&](const QString &sql) {
        if (refused || !sql.startsWith(QStringLiteral("DELETE FROM")))
            return false;
        refused = true;
        if (t.isServer())
            otherChangesTheLine();
        throw DataError(QStringLiteral("deadlock detected"), DataErrorKind::Serialization);
    });
    if (!t.isServer())
        setBeforeRetry([&] {
            setBeforeRetry({});
            otherChangesTheLine();
        });
    const QString why = refusal([&] { a->dm2->SaleTable->remove(); });
    setBeforeRetry({});
    a->db.setFaultInjector({});
    EXPECT_TRUE(refused);
    EXPECT_EQ(why, changedByOther);
    EXPECT_EQ(stored(QStringLiteral("SELECT N_DECLAR FROM TOV_SALE")).toString(), QStringLiteral("ГТД-10130010"));
    EXPECT_EQ(stock(1), 1'250'000 - 30);
    EXPECT_EQ(headerMismatch(1), QString());
}

TEST_F(TwoWorkstations, AServerOutOfReachMidActionLeavesTheRowInEditAndNothingWritten)
{
    newHeader(*a, QStringLiteral("Р-106"));
    addLine(*a, 1, 30, 2'000);
    Table *s = a->dm2->SaleTable;
    s->edit();
    s->fieldByName(u"KOLVO_TOVAR").setAsFloat(75);
    // From the stock statement on, every statement finds the server gone, the rollback's
    // reading of the rows too.
    bool gone = false;
    a->db.setFaultInjector([&](const QString &sql) {
        gone = gone || sql.startsWith(QStringLiteral("UPDATE TOVAR"));
        if (gone)
            throw DataError(QStringLiteral("Нет связи с сервером базы данных"), DataErrorKind::ConnectionLost);
        return false;
    });
    const QString why = refusal([&] { s->post(); });
    a->db.setFaultInjector({});
    EXPECT_EQ(why, QStringLiteral("Нет связи с сервером базы данных"));
    EXPECT_EQ(s->state(), Dataset::State::Edit);
    EXPECT_EQ(s->fieldByName(u"KOLVO_TOVAR").asFloat(), 75);
    EXPECT_EQ(stored(QStringLiteral("SELECT KOLVO_TOVAR FROM TOV_SALE")).toDouble(), 30);
    EXPECT_EQ(stock(1), 1'250'000 - 30);
    // The server back, the same post goes through.
    s->post();
    EXPECT_EQ(stock(1), 1'250'000 - 75);
    EXPECT_EQ(headerMismatch(1), QString());
}

TEST_F(TwoWorkstations, OnlyTheOutermostActionIsRunAgain)
{
    int inner = 0, outer = 0;
    const QString why = refusal([&] {
        runAction(a->db, [&] {
            ++outer;
            runAction(a->db, [&] {
                if (++inner < 3)
                    throw DataError(QStringLiteral("deadlock detected"), DataErrorKind::Serialization);
            });
        });
    });
    EXPECT_EQ(why, QString());
    EXPECT_EQ(outer, 3);
    EXPECT_EQ(inner, 3);
    // Other failures are not retried.
    outer = 0;
    EXPECT_EQ(refusal([&] {
                  runAction(a->db, [&] {
                      ++outer;
                      throw DataError(QStringLiteral("нет места на диске"));
                  });
              }),
              QStringLiteral("нет места на диске"));
    EXPECT_EQ(outer, 1);
}

} // namespace
