// Randomised runs of the document and cash rules, with failures injected mid-cascade, and
// a process killed while it posts: the stored books must always add up.
#include "Modules.h"

#include "AmountInWords.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <QRandomGenerator>
#include <csignal>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

// Product ids run 1 to 6. startStock, seed and the random 1 + pick(productCount) all rely on that
// range, so a changed count must stay in step with the seeded catalogue.
constexpr int productCount = 6;

// Expected stock before any step: 100, 200, 300, 400, 500 and 0. It must mirror seed, because
// checkBooks adds receipts to it and takes sales from it.
std::map<qint64, double> startStock()
{
    std::map<qint64, double> s;
    for (int i = 1; i <= productCount; ++i)
        s[i] = i == productCount ? 0 : 100.0 * i; // the last one starts empty
    return s;
}

// The last product is seeded with nullopt where startStock has 0. The two agree because checkBooks
// reads a NULL OSTATOK as 0.
void seed(TempDatabase &t)
{
    std::vector<std::optional<double>> stock;
    for (int i = 1; i <= productCount; ++i)
        stock.push_back(i == productCount ? std::nullopt : std::optional<double>(100.0 * i));
    seedCatalogue(t, stock);
}

// Every rule's outcome, checked against the stored lines; returns what is wrong.
QStringList checkBooks(Database &db, const std::map<qint64, double> &start)
{
    QStringList errors;
    std::map<qint64, double> expect = start;
    {
        // Each receipt line is rounded before it is added, not the total afterwards. NULL
        // quantities count as 0, and lines for a product outside the start map are skipped.
        auto st = db.prepare(QStringLiteral("SELECT ID_TOVAR, KOLVO_TOVAR FROM TOV_PRIH"));
        while (st.step())
            if (expect.count(st.int64(0)))
                expect[st.int64(0)] += st.value(1).isNull() ? 0 : fieldtext::roundHalfEven(st.value(1).toDouble());
    }
    {
        auto st = db.prepare(QStringLiteral("SELECT ID_TOVAR, KOLVO_TOVAR FROM TOV_SALE"));
        while (st.step())
            if (expect.count(st.int64(0)))
                expect[st.int64(0)] -= st.value(1).isNull() ? 0 : fieldtext::roundHalfEven(st.value(1).toDouble());
    }
    {
        auto st = db.prepare(QStringLiteral("SELECT ID_TOVAR, OSTATOK FROM TOVAR"));
        while (st.step()) {
            const double stored = st.value(1).isNull() ? 0 : st.value(1).toDouble();
            // Exact comparison is possible because the starting stock and the rounded quantities
            // are whole numbers. For a product absent from the start map, operator[] supplies an
            // expected stock of 0.
            if (stored != expect[st.int64(0)])
                errors << QStringLiteral("товар %1: остаток %2, ожидался %3").arg(st.int64(0)).arg(stored).arg(expect[st.int64(0)]);
        }
    }
    // The column order matters: 1 to 4 are the header totals, 5 the words, 6 the sum for the
    // words, 7 the line count, 8 to 11 the line sums. S.A is selected twice so that header c pairs
    // with column 7 + c. The LEFT JOIN keeps documents without lines, whose sums are then NULL.
    auto st = db.prepare(QStringLiteral(
        "SELECT D.ID_SALE, D.DOC_SUMMA, D.DOC_NDS, D.DOC_ALL_SUMMA, D.DOC_NALOG, "
        "D.SUMMA_STRING, S.A, S.N, S.A, S.B, S.C, S.D FROM DOC_SALE D LEFT JOIN (SELECT ID_SALE, SUM(SUMMA) A, "
        "SUM(SUMMA_NDS) B, SUM(ALL_SUMMA) C, SUM(SUMMA_NALOG) D, count(*) N FROM TOV_SALE GROUP BY ID_SALE) S "
        "ON S.ID_SALE = D.ID_SALE"));
    while (st.step()) {
        // A server may add the lines up in another order than the rule did: equal to the last
        // bits of a double, and empty exactly where the sum is.
        for (int c = 1; c <= 4; ++c) {
            const QVariant header = st.value(c), lines = st.value(7 + c);
            // The tolerance is relative for large sums and absolute below 1: a sum of 2000000 may
            // differ by 0.002, a sum of 0.5 by 1e-9. NULL on one side only is a mismatch, even
            // against 0.
            const bool same = header.isNull() == lines.isNull()
                && (header.isNull() || std::abs(header.toDouble() - lines.toDouble()) <= 1e-9 * std::max(1.0, std::abs(lines.toDouble())));
            if (!same)
                errors << QStringLiteral("документ %1: итог %2 не равен сумме строк").arg(st.int64(0)).arg(c);
        }
        // A document that has no lines and no stored words is exempt. Once words are stored they
        // must keep following the sum, so after its last line goes they must be the words for 0,
        // which is what a NULL sum converts to.
        const bool touched = !st.value(5).isNull() || st.int64(7) > 0;
        if (touched && st.value(5).toString() != AmountInWords(st.value(6).toDouble()))
            errors << QStringLiteral("документ %1: сумма прописью «%2»").arg(st.int64(0)).arg(st.value(5).toString());
    }
    return errors;
}

// Text image of all the schema's tables in rowid order, used to compare the stored state before
// and after a failed action. NULL and an empty string look the same in it.
QString dump(Database &db)
{
    QString out;
    for (const auto &t : schemaTables()) {
        auto st = db.prepare(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t.name));
        while (st.step()) {
            for (int c = 0; c < st.columnCount(); ++c)
                out += st.value(c).toString() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

// Plays random user actions on the three modules. The whole run follows from the seed and the
// order of the pick calls, so adding or removing one draw changes every later step.
struct Driver {
    Modules &m;
    QRandomGenerator rnd;
    QStringList wrong; // actions that reached another row than the one chosen
    Driver(Modules &mods, quint32 seed) : m(mods), rnd(seed) {}

    // Gives 0 to n - 1. For n of 0 or less it returns 0 without drawing, which lets moveTo be
    // called on an empty table.
    int pick(int n) { return n <= 0 ? 0 : int(rnd.bounded(n)); }
    // A date typed into a header or cash day and left unstored: the next line or entry rule
    // stores it, and the header may sort elsewhere.
    void typeDate(Table *head, const char16_t *field, QDate from, int days)
    {
        if (head->isEmpty())
            return;
        // If the header is still being edited from an earlier step, this move is what stores the
        // date typed then.
        moveTo(head);
        head->edit();
        head->fieldByName(field).setAsDate(from.addDays(pick(days)));
    }
    // Before a step of the kind given: sometimes a header date typed and left unstored.
    void typeHeader(int kind)
    {
        if (pick(3) != 0)
            return;
        // The kind numbers must match the switch in the randomised test: 0 for a sale, 1 for a
        // receipt, anything else for cash.
        if (kind == 0)
            typeDate(m.dm2->DocTable, u"DATA_SALE", QDate(2026, 1, 1), 300);
        else if (kind == 1)
            typeDate(m.dm1->DocPrihodTable, u"DATE_PRIHOD", QDate(2026, 1, 1), 300);
        else
            typeDate(m.dm3->KassaTable, u"DATE_KASSA", QDate(2026, 2, 1), 60);
    }
    // The caller reads the row id before the post, since the rules may store the header and
    // re-sort it meanwhile. The same row must still be current afterwards. Only edits come through
    // here; appended rows are posted directly.
    void postChosen(Dataset *d, qint64 chosen)
    {
        d->post();
        if (d->currentRowId() != chosen)
            wrong << QStringLiteral("%1: после записи текущей стала строка %2 вместо %3")
                         .arg(d->objectName()).arg(d->currentRowId()).arg(chosen);
    }
    void removeChosen(Dataset *d)
    {
        const qint64 chosen = d->currentRowId();
        // The cast needs a Table, which all callers pass. The part of the name before the first
        // dot serves as the SQL table name: "X.DB" gives "X".
        const QString table = static_cast<Table *>(d)->tableName().section(QLatin1Char('.'), 0, 0);
        d->remove();
        // Looking the old id up in the stored table shows whether the chosen row went, whatever
        // row the dataset has moved to.
        auto st = d->database().prepare(QStringLiteral("SELECT count(*) FROM \"%1\" WHERE rowid = ?1").arg(table));
        st.bind(1, chosen);
        if (st.step() && st.int64(0) != 0)
            wrong << QStringLiteral("%1: строка %2 не удалена").arg(d->objectName()).arg(chosen);
    }
    QVariant quantity()
    {
        // The values cover the edges of rounding: 2.5 and 3.5 are ties, which half-even rounding
        // takes to 2 and 4, and 0.4 rounds to 0. A sale of -1 raises stock by 1. One call in
        // twelve gives NULL.
        static const double q[] = {0, 1, 2, 2.5, 3.5, 0.4, 10, 7, -1};
        return pick(12) == 0 ? QVariant() : QVariant(q[pick(9)]);
    }
    void moveTo(Dataset *d) { d->moveTo(pick(d->rowCount())); }

    void saleStep()
    {
        Table *doc = m.dm2->DocTable, *line = m.dm2->SaleTable;
        // Edits of quantity and deletions own two cases each, so they come up twice as often as
        // the other actions.
        switch (pick(9)) {
        case 0:
            doc->append();
            doc->fieldByName(u"DATA_SALE").setAsDate(QDate(2026, 1, 1).addDays(pick(300)));
            doc->post();
            break;
        case 1:
            moveTo(doc);
            break;
        case 2:
            if (doc->isEmpty())
                break;
            // The new line gets a product and a price but no quantity; a later edit supplies one.
            // Prices go in quarters from 0 to 124.75, which a double holds exactly.
            line->append();
            line->fieldByName(u"ID_TOVAR").setAsInteger(1 + pick(productCount));
            line->fieldByName(u"PRICE").setAsFloat(pick(500) / 4.0);
            line->post();
            break;
        case 3:
        case 4:
            if (line->isEmpty())
                break;
            moveTo(line);
            line->edit();
            line->fieldByName(u"KOLVO_TOVAR").setValue(quantity());
            line->fieldByName(u"NDS").setValue(pick(3) ? QVariant(20.0) : QVariant());
            line->fieldByName(u"NALOG").setValue(pick(3) ? QVariant(5.0) : QVariant());
            // One edit in four is abandoned. The typed values must then leave neither stock nor
            // totals changed.
            if (pick(4) == 0)
                line->cancel();
            else
                postChosen(line, line->currentRowId());
            break;
        case 5:
            if (line->isEmpty())
                break;
            moveTo(line);
            line->edit();
            // Moving a stored line to another product must give its quantity back to the old one
            // and take it from the new one, or checkBooks finds both wrong.
            line->fieldByName(u"ID_TOVAR").setAsInteger(1 + pick(productCount));
            postChosen(line, line->currentRowId());
            break;
        case 6:
        case 7:
            if (!line->isEmpty()) {
                moveTo(line);
                if (pick(2) == 0) { // a line typed into and not stored, then deleted
                    line->edit();
                    line->fieldByName(u"KOLVO_TOVAR").setValue(quantity());
                }
                removeChosen(line);
            }
            break;
        case 8:
            // Documents are deleted in only a third of these draws, so that they live long enough
            // to gather lines.
            if (!doc->isEmpty() && pick(3) == 0) {
                // A header with an unstored date stays current, so that it is deleted in the
                // middle of its edit. Moving first would store the date.
                if (!doc->editing())
                    moveTo(doc);
                removeChosen(doc);
            }
            break;
        }
    }

    void receiptStep()
    {
        // Receipts mirror sales with the sign turned round: posting a line adds to stock and
        // deleting it takes the quantity away again.
        Table *doc = m.dm1->DocPrihodTable, *line = m.dm1->TovarPrihodTable;
        switch (pick(7)) {
        case 0:
            doc->append();
            doc->fieldByName(u"DATE_PRIHOD").setAsDate(QDate(2026, 1, 1).addDays(pick(300)));
            doc->post();
            break;
        case 1:
            moveTo(doc);
            break;
        case 2:
            if (doc->isEmpty())
                break;
            line->append();
            line->fieldByName(u"ID_TOVAR").setAsInteger(1 + pick(productCount));
            line->fieldByName(u"PRICE_TOVAR").setAsFloat(pick(400) / 8.0);
            line->fieldByName(u"KOLVO_TOVAR").setValue(quantity());
            line->post();
            break;
        case 3:
            if (line->isEmpty())
                break;
            moveTo(line);
            line->edit();
            line->fieldByName(u"KOLVO_TOVAR").setValue(quantity());
            // Quantity and product sometimes change in one post, so the old product must lose the
            // old quantity and the new one gain the new quantity.
            if (pick(4) == 0)
                line->fieldByName(u"ID_TOVAR").setAsInteger(1 + pick(productCount));
            pick(4) == 0 ? line->cancel() : postChosen(line, line->currentRowId());
            break;
        case 4:
        case 5:
            if (!line->isEmpty()) {
                moveTo(line);
                if (pick(2) == 0) {
                    line->edit();
                    line->fieldByName(u"KOLVO_TOVAR").setValue(quantity());
                }
                removeChosen(line);
            }
            break;
        case 6:
            if (!doc->isEmpty() && pick(3) == 0) {
                if (!doc->editing())
                    moveTo(doc);
                // Lines that go with the receipt no longer count in checkBooks, so their
                // quantities must have left the stock as well.
                removeChosen(doc);
            }
            break;
        }
    }

    // Returns the cash day just recomputed, 0 if none.
    qint64 cashStep()
    {
        TDataModule3 &c = *m.dm3;
        Table *day = c.KassaTable;
        switch (pick(5)) {
        case 0:
            day->append();
            day->fieldByName(u"DATE_KASSA").setAsDate(QDate(2026, 2, 1).addDays(pick(60)));
            day->post();
            return 0;
        case 1:
            moveTo(day);
            return 0;
        default: {
            if (day->isEmpty())
                return 0;
            Table *e = pick(2) ? c.VhodKassaTable : c.IshodKassaTable;
            // The two entry tables name their amount differently, so the field has to be chosen
            // along with the table.
            const char16_t *sum = e == c.VhodKassaTable ? u"VHOD_SUMMA" : u"ISHOD_SUMMA";
            // With entries present, deleting, editing and appending are equally likely, a third
            // each. An empty table always gets an append.
            if (!e->isEmpty() && pick(3) == 0) {
                moveTo(e);
                removeChosen(e);
            } else if (!e->isEmpty() && pick(2) == 0) {
                moveTo(e);
                e->edit();
                e->fieldByName(sum).setValue(pick(5) ? QVariant(pick(100000) / 100.0) : QVariant());
                postChosen(e, e->currentRowId());
            } else {
                e->append();
                e->fieldByName(sum).setAsFloat(pick(100000) / 100.0);
                e->post();
            }
            // Read after the entry action, so that the check covers the day current at that point.
            // Adding a day or moving between days returns 0, and no cash check follows.
            return day->currentRowId();
        }
        }
    }
};

QStringList checkCashDay(Database &db, qint64 id)
{
    // Each column is a comparison that yields 1 when the rule holds. The closing balance takes the
    // entries of all days, not just this one. With 100 in and 30 out today and 50 in on another
    // day, it is 150 - 30 = 120, and the opening balance is (120 - 100) + 30 = 50.
    auto st = db.prepare(QStringLiteral(
        "SELECT K.PRIHOD_OBOROT = (SELECT COALESCE(SUM(VHOD_SUMMA), 0) FROM VH_KASSA WHERE ID_KASSA = K.ID_KASSA), "
        "K.RASHOD_OBOROT = (SELECT COALESCE(SUM(ISHOD_SUMMA), 0) FROM IS_KASSA WHERE ID_KASSA = K.ID_KASSA), "
        "K.ISHOD_OSTATOK = (SELECT COALESCE(SUM(VHOD_SUMMA), 0) FROM VH_KASSA) - (SELECT COALESCE(SUM(ISHOD_SUMMA), 0) FROM IS_KASSA), "
        "K.VHOD_OSTATOK = (K.ISHOD_OSTATOK - K.PRIHOD_OBOROT) + K.RASHOD_OBOROT FROM KASSA K WHERE K.ID_KASSA = ?1"));
    // An entry on another day changes the overall total, so this check suits only the day that has
    // just been recomputed.
    st.bind(1, id);
    QStringList errors;
    if (!st.step())
        return {QStringLiteral("кассовый день %1 не найден").arg(id)};
    for (int c = 0; c < 4; ++c)
        if (st.int64(c) != 1)
            errors << QStringLiteral("кассовый день %1: поле %2 не по правилу").arg(id).arg(c);
    return errors;
}

TEST(DocumentInvariants, RandomisedRunsKeepTheBooksRight)
{
    TempDatabase t;
    seed(t);
    Modules m(t);
    // The fixed seed makes a failing step number repeatable.
    Driver drv(m, 20261220);
    const auto start = startStock();
    int injected = 0;
    for (int step = 0; step < 3000; ++step) {
        const int kind = drv.pick(3);
        drv.typeHeader(kind); // stores what an earlier step typed, before the step proper
        const bool inject = drv.pick(15) == 0;
        QString before;
        int countdown = 0;
        if (inject) {
            before = dump(*t.db);
            // The first to sixth counted statement is made to fail. If the step runs fewer than
            // that, nothing fails and it is checked like an ordinary one.
            countdown = 1 + drv.pick(6);
            // A step may be several actions (an implicit post of a typed header, then the line's
            // own): the one that fails must leave the books as they were when it began.
            Database *db = t.db.get();
            t.db->setFaultInjector([&countdown, &before, db](const QString &sql) {
                // Each new transaction renews the snapshot until the fault has fired. After that
                // countdown is no longer positive, so a later BEGIN cannot overwrite the state to
                // compare with.
                if (sql.startsWith(QLatin1String("BEGIN")) && countdown > 0) {
                    before = dump(*db);
                    return false;
                }
                // Returning true makes the statement fail. SELECT, BEGIN and SAVEPOINT are not
                // counted, so the reads made by dump do not use up the countdown. With a countdown
                // of 3, two counted statements pass and the third fails; further ones take it
                // below 0, so it fires once.
                return !sql.startsWith(QLatin1String("SELECT")) && !sql.startsWith(QLatin1String("BEGIN")) &&
                       !sql.startsWith(QLatin1String("SAVEPOINT")) && --countdown == 0;
            });
        }
        qint64 day = 0;
        bool failed = false;
        try {
            switch (kind) {
            case 0: drv.saleStep(); break;
            case 1: drv.receiptStep(); break;
            default: day = drv.cashStep(); break;
            }
        } catch (const DataError &e) {
            failed = true;
            // Only a step with an injector may raise DataError. In any other step it fails the
            // test.
            ASSERT_TRUE(inject) << "step " << step << ": " << e.message().toStdString();
        }
        // The injector holds references to before and countdown, which end with this iteration, so
        // it has to be removed here.
        t.db->setFaultInjector({});
        if (failed) {
            ++injected;
            ASSERT_EQ(dump(*t.db), before) << "step " << step << ": a failed action left changes behind";
            // Line and entry tables come before their headers, so no line is still open when its
            // header is cancelled. An edit left open would be stored by a later move.
            for (Dataset *d : {static_cast<Dataset *>(m.dm2->SaleTable), static_cast<Dataset *>(m.dm1->TovarPrihodTable),
                               static_cast<Dataset *>(m.dm3->VhodKassaTable), static_cast<Dataset *>(m.dm3->IshodKassaTable),
                               static_cast<Dataset *>(m.dm2->DocTable), static_cast<Dataset *>(m.dm1->DocPrihodTable),
                               static_cast<Dataset *>(m.dm3->KassaTable)})
                if (d->editing())
                    d->cancel(); // what the user does after the error box
        }
        // The books are checked after failed steps too, since a rolled back action must also leave
        // them adding up.
        QStringList errors = checkBooks(*t.db, start) + (day && !failed ? checkCashDay(*t.db, day) : QStringList());
        // Takes the messages and empties the list, so that one step's errors are not reported
        // again in the next.
        errors += std::exchange(drv.wrong, {});
        ASSERT_TRUE(errors.isEmpty()) << "step " << step << ": " << errors.join(QStringLiteral("; ")).toStdString();
    }
    // Guards against a run that tests nothing: about 200 of the 3000 steps get an injector, and
    // more than 20 of them must really fail.
    EXPECT_GT(injected, 20);
    EXPECT_GT(t.scalar(QStringLiteral("SELECT count(*) FROM TOV_SALE")), 0);
}

// A child posts, edits and deletes lines until it is killed; each committed change is reported
// through a pipe. After every kill the file must be sound, add up, and hold what was reported.
TEST(DocumentInvariants, KilledProcessLosesNothingPosted)
{
    TempDatabase t;
    seed(t);
    {
        Modules m(t);
        // Two documents are needed for a changed date to alter their order. The child types dates
        // from 1 February to 1 April, which fall before, between and after these.
        for (QDate day : {QDate(2026, 3, 1), QDate(2026, 3, 15)}) {
            m.dm2->DocTable->append();
            m.dm2->DocTable->fieldByName(u"DATA_SALE").setAsDate(day);
            m.dm2->DocTable->post();
        }
    }
    const QString alias = t.alias();
    // The database is let go before the fork, because an open SQLite connection must not be
    // carried into a child process. The child and the parent each open the alias anew.
    t.db.reset();
    // Ids of lines that must be in the file. The set lasts through all rounds, so a line reported
    // in the first is still looked for after the sixth.
    std::set<qint64> posted;
    QRandomGenerator rnd(7);
    for (int round = 0; round < 6; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            TempDatabase *none = nullptr;
            (void)none;
            Database db;
            db.setSchema(&schema());
            db.openAlias(alias);
            TDataModule2 dm2(db);
            installSalesRules(dm2);
            // A different seed each round gives each child its own sequence of actions.
            QRandomGenerator r(quint32(100 + round));
            for (;;) {
                Table *line = dm2.SaleTable;
                char msg[32];
                if (r.bounded(3) == 0) {
                    // A header date typed and not stored: the line's rule stores it and the
                    // header sorts before or after the other one.
                    dm2.DocTable->edit();
                    dm2.DocTable->fieldByName(u"DATA_SALE").setAsDate(QDate(2026, 2, 1).addDays(int(r.bounded(60))));
                }
                // 0 and 1 append, 2 deletes and 3 edits, so lines tend to accumulate. An empty
                // line table forces an append.
                const int op = line->isEmpty() ? 0 : int(r.bounded(4));
                if (op == 3) {
                    // An edit: the quantity given back and taken again commit together.
                    line->moveTo(int(r.bounded(line->rowCount())));
                    line->edit();
                    line->fieldByName(u"KOLVO_TOVAR").setAsFloat(double(r.bounded(9)) / 2);
                    line->fieldByName(u"ID_TOVAR").setAsInteger(1 + int(r.bounded(productCount)));
                    // Edits are not reported: the line keeps its id, and checkBooks verifies the
                    // quantities.
                    line->post();
                } else if (op != 2) {
                    line->append();
                    line->fieldByName(u"ID_TOVAR").setAsInteger(1 + int(r.bounded(productCount)));
                    line->fieldByName(u"PRICE").setAsFloat(10);
                    line->fieldByName(u"KOLVO_TOVAR").setAsFloat(double(r.bounded(9)) / 2);
                    line->post();
                    // Reported only after post returns. A kill in between leaves a stored line
                    // that nobody expects, which does no harm, whereas reporting first could
                    // promise a line that was never committed.
                    int n = snprintf(msg, sizeof msg, "P%lld\n", static_cast<long long>(line->currentRowId()));
                    if (write(fds[1], msg, size_t(n)) != n)
                        _exit(3);
                } else {
                    line->moveTo(int(r.bounded(line->rowCount())));
                    // Reported before the removal, the reverse of a post. If the kill falls in
                    // between, the line may still exist, but it is no longer required to.
                    int n = snprintf(msg, sizeof msg, "d%lld\n", static_cast<long long>(line->currentRowId()));
                    if (write(fds[1], msg, size_t(n)) != n)
                        _exit(3);
                    line->remove();
                }
            }
        }
        // The parent must close its own write end, or the read loop below would never see the end
        // of the pipe.
        close(fds[1]);
        // Waits between 0.1 and 0.5 seconds, so that the kill lands at an unpredictable point of
        // the child's work.
        usleep(useconds_t(100000 + rnd.bounded(400000)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that left through _exit(3) or ended in another way was not ended by a signal,
        // and its round would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself";
        QByteArray reported;
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            reported.append(buf, int(n));
        close(fds[0]);
        for (const QByteArray &l : reported.split('\n')) {
            // Skips the empty piece that split leaves after the last newline.
            if (l.size() < 2)
                continue;
            if (l[0] == 'P')
                posted.insert(l.mid(1).toLongLong());
            else
                posted.erase(l.mid(1).toLongLong());
        }
        // Opened afresh in each round and closed at the end of it, before the next fork.
        Database db;
        db.setSchema(&schema());
        db.openAlias(alias);
        const QStringList damage = db.integrityProblems();
        EXPECT_TRUE(damage.isEmpty()) << damage.join(QLatin1Char('\n')).toStdString();
        // The starting stock is right in every round, because checkBooks counts all stored lines,
        // including those of earlier rounds.
        const QStringList errors = checkBooks(db, startStock());
        ASSERT_TRUE(errors.isEmpty()) << "round " << round << ": " << errors.join(QStringLiteral("; ")).toStdString();
        for (qint64 id : posted) {
            auto st = db.prepare(QStringLiteral("SELECT count(*) FROM TOV_SALE WHERE ID_TOVAR_SALE = ?1"));
            st.bind(1, id);
            ASSERT_TRUE(st.step());
            ASSERT_EQ(st.int64(0), 1) << "line " << id << " was posted before the kill and is gone";
        }
    }
    // Makes sure the search for reported lines had enough of them to mean something.
    EXPECT_GT(posted.size(), 10u);
}

} // namespace
