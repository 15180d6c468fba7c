// One workstation of the several-workstations test: posts, edits and deletes random sales and
// receipt lines, cash entries and header numbers in the shared books, through the data modules
// and their rules, posts and un-posts warehouse documents, makes, edits, posts, un-posts and
// deletes returns, and logs each action before it starts and once it has ended.
//
//   workstation_worker ID STEPS SEED LOG     (the database: the alias VARNOK_DB)
//
// Or one posting (un-posting) of a return, to be killed part way: it stops for good at the
// N-th statement starting with AT (before it runs; "-": once the action has committed),
// saying "PAUSED" and how many rows its connection changed by then on its output.
//
//   workstation_worker --pause-at AT N post|unpost vozp|vozv DOC
#include "SharedBooks.h"
#include "Returns.h"
#include "RunAction.h"
#include "StockDocuments.h"
#include "Workstation.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QThread>
#include <clocale>
#include <cstdio>
#include <random>

using namespace varnok;
using namespace varnok::testing;

namespace {

// Compared for equality with the message of a failed action, so it must match that text exactly;
// otherwise a refused stale row is logged as ERR and fails the check.
const QString changedByOther = QStringLiteral("Запись изменена другим пользователем");

struct Worker {
    Workstation &w;
    std::mt19937 rng;
    // Gives 0 to n - 1 and needs n of at least 1, so callers test for an empty table before
    // picking a row.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // A few products sell far more than the rest.
    int product()
    {
        // The weights add up to 100, so product 1 gets half of the picks and its stock is the most
        // contended. The index from 0 to 5 plus 1 gives the seeded product ids.
        static const int weights[books::products] = {50, 20, 12, 8, 6, 4};
        return 1 + std::discrete_distribution<int>(std::begin(weights), std::end(weights))(rng);
    }
    QVariant quantity()
    {
        // The halves 2.5 and 3.5 exercise the rounding that the stock check applies to each line.
        static const double q[] = {1, 2, 2.5, 3, 3.5, 7, 12, 40, 150, 1'200};
        return q[pick(10)];
    }
    // Ranges from 1,000.00 to 250,999.99 in steps of a hundredth.
    double money() { return 1'000 + pick(25'000'000) / 100.0; }

    static QString line(const char *table, const char *op, qint64 rowid, const QString &read, const QString &written)
    {
        // readLog() accepts exactly six words, so an empty token read is written as a dash. An
        // empty token written leaves a closing space, which still splits into a sixth word. Tokens
        // themselves must not contain spaces.
        return QStringLiteral("OK %1 %2 %3 %4 %5")
            .arg(QLatin1String(table), QLatin1String(op))
            .arg(rowid)
            .arg(read.isEmpty() ? QStringLiteral("-") : read, written);
    }

    // The lines of one document, as the other workstations left them.
    static void openDocument(Table *head, int id)
    {
        // Refreshing first lets the edit start from what others have stored by now. The workers do
        // not delete documents, so a missing one counts as an error and not as a refusal.
        head->refresh();
        if (!head->moveToRowId(id))
            throw DataError(QStringLiteral("документ %1 не найден").arg(id));
    }

    // The row `row` (-1: one picked at random) changed (by `change`, then the token) or
    // deleted; its line of the log.
    template <class Change>
    QString changeOrRemove(Table *rows, const char *table, const char16_t *tokenField, bool changed,
                           const QString &token, Change change, int row = -1)
    {
        rows->moveTo(row >= 0 ? row : pick(rows->rowCount()));
        const qint64 rowid = rows->currentRowId();
        if (changed) {
            rows->edit();
            const QString read = rows->fieldByName(tokenField).oldValue().toString();
            change();
            rows->fieldByName(tokenField).setAsString(token);
            rows->post();
            return line(table, "upd", rowid, read, token);
        }
        const QString read = rows->fieldByName(tokenField).asString();
        rows->remove();
        return line(table, "del", rowid, read, {});
    }

    QString lines(Table *head, int documents, Table *lines, const char *table, const char16_t *tokenField,
                  const char16_t *priceField, bool sales, const QString &token)
    {
        openDocument(head, 1 + pick(documents));
        // An empty document forces an insert. Otherwise 0 to 3 inserts, 4 to 7 changes and 8 or 9
        // deletes, that is 40, 40 and 20 percent.
        const int r = lines->isEmpty() ? 0 : pick(10);
        if (r < 4) {
            lines->append();
            lines->fieldByName(u"ID_TOVAR").setAsInteger(product());
            lines->fieldByName(priceField).setAsFloat(money());
            lines->fieldByName(u"KOLVO_TOVAR").setValue(quantity());
            if (sales) {
                lines->fieldByName(u"NDS").setAsFloat(20);
                // About one line in four has no NALOG, so empty values also pass through the line
                // sums and document totals.
                lines->fieldByName(u"NALOG").setValue(pick(4) ? QVariant(5.0) : QVariant());
            }
            lines->fieldByName(tokenField).setAsString(token);
            lines->post();
            // The row id logged below belongs to the current row. If posting had moved to another
            // row, the log would tie this token to the wrong one.
            if (lines->fieldByName(tokenField).asString() != token)
                throw DataError(QStringLiteral("после записи текущей стала другая строка"));
            return line(table, "ins", lines->currentRowId(), {}, token);
        }
        return changeOrRemove(lines, table, tokenField, r < 8, token, [&] {
            lines->fieldByName(u"KOLVO_TOVAR").setValue(quantity());
            // One change in three may also switch the product, which obliges the stock of both the
            // old and the new product to follow.
            if (pick(3) == 0)
                lines->fieldByName(u"ID_TOVAR").setAsInteger(product());
        });
    }

    QString cash(const QString &token)
    {
        TDataModule3 &c = *w.dm3;
        openDocument(c.KassaTable, 1 + pick(books::cashDays));
        const bool in = pick(2) == 0;
        Table *e = in ? c.VhodKassaTable : c.IshodKassaTable;
        const char *table = in ? "VH_KASSA" : "IS_KASSA";
        const char16_t *sum = in ? u"VHOD_SUMMA" : u"ISHOD_SUMMA";
        const char16_t *what = in ? u"VHOD_ZA_CHTO" : u"ISHOD_ZA_CHTO";
        // The money a return gave back is the return's to take away: the cash book's own
        // entries only are changed or deleted here.
        std::vector<int> own;
        for (int i = 0; i < e->rowCount(); ++i) {
            e->moveTo(i);
            if (e->fieldByName(what).asString().startsWith(u'w'))
                own.push_back(i);
        }
        const int r = own.empty() ? 0 : pick(10);
        if (r < 5) {
            e->append();
            e->fieldByName(sum).setAsFloat(money());
            e->fieldByName(what).setAsString(token);
            e->post();
            return line(table, "ins", e->currentRowId(), {}, token);
        }
        return changeOrRemove(e, table, what, r < 8, token, [&] { e->fieldByName(sum).setAsFloat(money()); },
                              own[pick(int(own.size()))]);
    }

    // Documents are only renumbered, not added or removed, so each chain starts at a seeded token:
    // the first change of document 2 reads init-2.
    QString header(const QString &token)
    {
        Table *doc = w.dm2->DocTable;
        openDocument(doc, 1 + pick(books::salesDocuments));
        doc->edit();
        const QString read = doc->fieldByName(u"N_NAKLAD").oldValue().toString();
        doc->fieldByName(u"N_NAKLAD").setAsString(token);
        doc->post();
        return line("DOC_SALE", "upd", doc->currentRowId(), read, token);
    }

    // A write-off or transfer posted or un-posted as its journal showed it, its number written
    // in the same action (the token).
    QString stockDocument(const QString &token)
    {
        const bool spis = pick(2) == 0;
        const StockDocKind &k = spis ? writeOffKind() : transferKind();
        const qint64 doc = 1 + pick(spis ? books::writeOffs : books::transfers);
        Database &db = w.db;
        QString read;
        // As the journal window posts: one action, tried again when the server broke it off
        // against another workstation's (two transfers lock their goods in opposite order).
        runAction(db, [&] {
            auto st = db.prepare(
                QStringLiteral("SELECT PROVEDEN, %1 FROM %2 WHERE %3 = ?1").arg(k.numberField, k.docTable, k.docKey));
            st.bind(1, doc);
            if (!st.step())
                throw DataError(QStringLiteral("документ %1 не найден").arg(doc));
            const bool posted = st.value(0).toString() == QLatin1String("+");
            read = st.value(1).toString();
            st.reset();
            if (posted)
                unpostStockDocument(db, k, doc, posted);
            else if (!postStockDocument(db, k, doc, MovedGoods::Ask, posted).posted)
                throw DataError(QStringLiteral("не проведено"));
            auto number = db.prepare(
                QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2 AND %2 = ?3").arg(k.docTable, k.numberField, k.docKey));
            number.bind(1, token);
            number.bind(2, doc);
            number.bind(3, read);
            number.run();
            if (db.changes() != 1)
                throw DataError(changedByOther);
        });
        return line(spis ? "DOC_SPIS" : "DOC_PEREM", "upd", doc, read, token);
    }

    // A quantity to take back: whole and half units, now and then more than a line has left.
    double returnQuantity()
    {
        static const double q[] = {1, 2, 2.5, 3, 4, 6, 10, 40};
        return q[pick(8)];
    }

    // Within the action: the return's header held, as the journal showed it (its number), else
    // another workstation changed it meanwhile.
    void holdAsShown(const StockDocKind &k, qint64 doc, const QString &number)
    {
        auto st = w.db.prepare(w.db.lockingSelect(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1").arg(k.numberField, k.docTable, k.docKey)));
        st.bind(1, doc);
        if (!st.step() || st.value(0).toString() != number)
            throw DataError(changedByOther);
    }
    void writeNumber(const StockDocKind &k, qint64 doc, const QString &read, const QString &token)
    {
        auto number = w.db.prepare(
            QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2 AND %2 = ?3").arg(k.docTable, k.numberField, k.docKey));
        number.bind(1, token);
        number.bind(2, doc);
        number.bind(3, read);
        number.run();
        if (w.db.changes() != 1)
            throw DataError(changedByOther);
    }

    // A new return of the sale (the receipt) with some of its lines, as the document window
    // makes one: picked from the original's lines, the quantities typed, «брак» or the money
    // back chosen.
    QString makeReturn(const StockDocKind &k, const char *table, const QString &token)
    {
        Database &db = w.db;
        const bool customer = k.id == StockDocKind::Id::ReturnIn;
        qint64 doc = 0;
        runAction(db, [&] {
            const QDate date = customer ? QDate(2026, 3, pick(2) ? 21 : 25) : QDate(2026, 3, 22);
            doc = createReturn(db, k, customer ? books::returnSale : books::returnReceipt, date);
            const std::vector<ReturnableLine> from = returnableLines(db, k, doc);
            const int first = pick(int(from.size()));
            for (int i = 0; i < int(from.size()); ++i) {
                if (i != first && pick(2))
                    continue;
                const qint64 line = addReturnLine(db, k, doc, from[i].line, returnQuantity());
                if (customer && pick(3) == 0)
                    db.exec(QStringLiteral("UPDATE TOV_VOZP SET KUDA = '%1' WHERE ID_TOV_VOZP = %2").arg(defectPlace()).arg(line));
            }
            if (customer && pick(2))
                db.exec(QStringLiteral("UPDATE DOC_VOZP SET VOZVRAT_DENEG = '+' WHERE ID_VOZP = %1").arg(doc));
            auto number = db.prepare(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2").arg(k.docTable, k.numberField, k.docKey));
            number.bind(1, token);
            number.bind(2, doc);
            number.run();
        });
        return line(table, "ins", doc, {}, token);
    }

    // A draft's line changed as the document window changes it: its quantity typed anew
    // (within what the original line has left), or for a customer return where its goods go,
    // or whether the money goes back.
    void editDraft(const StockDocKind &k, qint64 doc)
    {
        Database &db = w.db;
        const bool customer = k.id == StockDocKind::Id::ReturnIn;
        const QString ref = customer ? QStringLiteral("ID_TOVAR_SALE") : QStringLiteral("ID_TOVAR_PRIHOD");
        std::vector<std::pair<qint64, qint64>> lines;
        auto st = db.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?1 ORDER BY %1").arg(k.lineKey, ref, k.lineTable, k.docKey));
        st.bind(1, doc);
        while (st.step())
            lines.push_back({st.int64(0), st.int64(1)});
        st.reset();
        checkDraft(db, k, doc);
        if (lines.empty())
            throw DataError(QStringLiteral("в возврате нет строк"));
        const auto [line, source] = lines[pick(int(lines.size()))];
        const int what = customer ? pick(3) : 0;
        if (what == 1) {
            db.exec(QStringLiteral("UPDATE TOV_VOZP SET KUDA = CASE WHEN KUDA = '%1' THEN '%2' ELSE '%1' END WHERE ID_TOV_VOZP = %3")
                        .arg(defectPlace(), toStockPlace())
                        .arg(line));
        } else if (what == 2) {
            db.exec(QStringLiteral("UPDATE DOC_VOZP SET VOZVRAT_DENEG = CASE WHEN VOZVRAT_DENEG = '+' THEN NULL ELSE '+' END "
                                   "WHERE ID_VOZP = %1")
                        .arg(doc));
        } else {
            const double q = returnQuantity();
            checkReturnQuantity(db, k, doc, line, source, q);
            auto up = db.prepare(QStringLiteral("UPDATE %1 SET KOLVO = ?1 WHERE %2 = ?2").arg(k.lineTable, k.lineKey));
            up.bind(1, q);
            up.bind(2, line);
            up.run();
        }
        recomputeReturn(db, k, doc);
    }

    // A return from its journal: made anew, or one of those listed (as the journal showed it)
    // changed while a draft, posted, un-posted or deleted; each one action with its number
    // written (the token).
    QString returnDocument(const QString &token)
    {
        const bool customer = pick(2) == 0;
        const StockDocKind &k = customer ? returnInKind() : returnOutKind();
        const char *table = customer ? "DOC_VOZP" : "DOC_VOZV";
        Database &db = w.db;
        struct Shown {
            qint64 id;
            QString number;
            bool posted;
        };
        std::vector<Shown> journal;
        {
            auto st = db.prepare(QStringLiteral("SELECT %1, %2, PROVEDEN FROM %3 ORDER BY %1").arg(k.docKey, k.numberField, k.docTable));
            while (st.step())
                journal.push_back({st.int64(0), st.value(1).toString(), st.value(2).toString() == QLatin1String("+")});
        }
        const int r = pick(10);
        if (journal.empty() || (r < 2 && int(journal.size()) < books::maxReturns))
            return makeReturn(k, table, token);
        const Shown d = journal[pick(int(journal.size()))];
        const char *op = "post";
        runAction(db, [&] {
            holdAsShown(k, d.id, d.number);
            if (d.posted) {
                op = "unpost";
                unpostStockDocument(db, k, d.id, true);
            } else if (r < 4) {
                op = "del";
                deleteStockDocument(db, k, d.id);
                return;
            } else if (r < 6) {
                op = "upd";
                editDraft(k, d.id);
            } else {
                op = "post";
                // A server on a slow link: the posting lingers between its checks and its
                // writes, when another workstation's posting of the same lines must wait for it
                // (a file has one writer at a time anyway).
                struct SlowLink {
                    Database &db;
                    ~SlowLink() { db.setFaultInjector({}); }
                } slow{db};
                if (db.isServer())
                    db.setFaultInjector([](const QString &sql) {
                        if (sql.startsWith(QLatin1String("INSERT INTO DVIG_TOV")))
                            QThread::msleep(30);
                        return false;
                    });
                if (!postStockDocument(db, k, d.id, MovedGoods::Ask, false).posted)
                    throw DataError(QStringLiteral("не проведено"));
            }
            writeNumber(k, d.id, d.number, token);
        });
        QString out = line(table, op, d.id, d.number, QLatin1String(op) == QLatin1String("del") ? QString() : token);
        if (QLatin1String(op) == QLatin1String("post"))
            for (const QString &over : overReturned(k, d.id))
                out += QStringLiteral("\nERR %1 %2").arg(token, over);
        return out;
    }

    // Seen right after a posting commits, before anyone un-posts again: the original lines of
    // the return that all posted returns together take back more of than they hold. Only the
    // final books are checked otherwise, and two postings that both got past the cap at once
    // may be un-posted again before the end.
    QStringList overReturned(const StockDocKind &k, qint64 doc)
    {
        const bool customer = k.id == StockDocKind::Id::ReturnIn;
        auto st = w.db.prepare(
            customer ? QStringLiteral("SELECT S.ID_TOVAR_SALE, S.KOLVO_TOVAR, (SELECT SUM(R.KOLVO) FROM TOV_VOZP R JOIN DOC_VOZP H "
                                      "ON H.ID_VOZP = R.ID_VOZP WHERE H.PROVEDEN = '+' AND R.ID_TOVAR_SALE = S.ID_TOVAR_SALE) "
                                      "FROM TOV_SALE S WHERE S.ID_TOVAR_SALE IN (SELECT ID_TOVAR_SALE FROM TOV_VOZP WHERE ID_VOZP = ?1)")
                     : QStringLiteral("SELECT S.ID_TOVAR_PRIHOD, S.KOLVO_TOVAR, (SELECT SUM(R.KOLVO) FROM TOV_VOZV R JOIN DOC_VOZV H "
                                      "ON H.ID_VOZV = R.ID_VOZV WHERE H.PROVEDEN = '+' AND R.ID_TOVAR_PRIHOD = S.ID_TOVAR_PRIHOD) "
                                      "FROM TOV_PRIH S WHERE S.ID_TOVAR_PRIHOD IN (SELECT ID_TOVAR_PRIHOD FROM TOV_VOZV WHERE ID_VOZV = ?1)"));
        st.bind(1, doc);
        QStringList out;
        while (st.step())
            if (st.value(2).toDouble() > st.value(1).toDouble() + 1e-6)
                out << QStringLiteral("строка %1 %2: возвращено %3, а было %4")
                           .arg(customer ? QStringLiteral("продажи") : QStringLiteral("прихода"))
                           .arg(st.int64(0))
                           .arg(st.value(2).toDouble())
                           .arg(st.value(1).toDouble());
        return out;
    }

    QString step(const QString &token)
    {
        const int kind = pick(8);
        if (kind == 0)
            return stockDocument(token);
        if (kind == 1)
            return returnDocument(token);
        const int k = pick(10);
        if (k < 4)
            return lines(w.dm2->DocTable, books::salesDocuments, w.dm2->SaleTable, "TOV_SALE", u"N_DECLAR", u"PRICE", true,
                         token);
        if (k < 7)
            return lines(w.dm1->DocPrihodTable, books::receiptDocuments, w.dm1->TovarPrihodTable, "TOV_PRIH", u"NAME_TOVAR",
                         u"PRICE_TOVAR", false, token);
        if (k < 9)
            return cash(token);
        return header(token);
    }

    void cancelAll()
    {
        // A failed step does not tell which table it left in the middle of an edit, so all are
        // cancelled, lines before the document they belong to.
        for (Dataset *ds : std::initializer_list<Dataset *>{w.dm2->SaleTable, w.dm2->DocTable, w.dm1->TovarPrihodTable,
                                                            w.dm1->DocPrihodTable, w.dm3->VhodKassaTable,
                                                            w.dm3->IshodKassaTable, w.dm3->KassaTable})
            ds->cancel();
    }
};

} // namespace

namespace {

int pausedReturn(const QStringList &args)
{
    const QString at = args[2];
    const int nth = args[3].toInt();
    const bool post = args[4] == QLatin1String("post");
    const StockDocKind *k = stockDocKind(args[5]);
    const qint64 doc = args[6].toLongLong();
    if (!k || !isReturnKind(*k) || nth < 1)
        return 2;
    auto stop = [](Database &db) {
        std::printf("PAUSED %lld\n", db.totalChanges());
        std::fflush(stdout);
        for (;;)
            QThread::sleep(60); // until killed
    };
    try {
        Workstation w;
        // A cache of the fewest pages spills a half-done action of more than a few pages into
        // the file itself before it commits: a kill then leaves the file half written, not only
        // its journal.
        if (!w.db.isServer())
            w.db.exec(QStringLiteral("PRAGMA cache_size = 1"));
        int seen = 0;
        w.db.setFaultInjector([&](const QString &sql) {
            if (at != QLatin1String("-") && sql.startsWith(at) && ++seen == nth)
                stop(w.db);
            return false;
        });
        if (post)
            postStockDocument(w.db, *k, doc);
        else
            unpostStockDocument(w.db, *k, doc);
        if (at == QLatin1String("-"))
            stop(w.db);
    } catch (const DataError &e) {
        std::printf("ERR %s\n", e.message().toUtf8().constData());
        return 1;
    }
    std::puts("DONE");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // as the program: the C library's numbers stay in "C"
    const QStringList args = app.arguments();
    if (args.size() == 7 && args[1] == QLatin1String("--pause-at"))
        return pausedReturn(args);
    if (args.size() != 5) {
        std::fputs("workstation_worker ID STEPS SEED LOG\n", stderr);
        return 2;
    }
    // Unbuffered: what a killed workstation logged is in the file.
    QFile log(args[4]);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return 2;
    auto say = [&](const QString &text) { log.write((text + QLatin1Char('\n')).toUtf8()); };
    try {
        // Four SQLite writers posting back to back can keep one waiting longer than a user
        // would: the check here is what is stored, not how long a write waited for its turn.
        Workstation w({}, 120'000);
        Worker worker{w, std::mt19937(args[3].toUInt())};
        const int steps = args[2].toInt();
        for (int n = 0; n < steps; ++n) {
            const QString token = QStringLiteral("w%1-%2").arg(args[1]).arg(n);
            say(QStringLiteral("TRY ") + token);
            try {
                say(worker.step(token));
            } catch (const DataError &e) {
                worker.cancelAll();
                const bool stale = e.message() == changedByOther || e.message().contains(QStringLiteral("запись не найдена"));
                // What a line has left to return is what the others' posted returns left it.
                const bool capped = e.message().contains(QStringLiteral("вернуть можно не больше"));
                say(stale     ? QStringLiteral("REFUSED ") + token
                    : capped ? QStringLiteral("CAPPED ") + token
                             : QStringLiteral("ERR %1 %2").arg(token, e.message()));
            }
        }
    } catch (const DataError &e) {
        say(QStringLiteral("ERR открытие: ") + e.message());
        return 1;
    }
    return 0;
}
