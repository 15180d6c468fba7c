#include "SharedBooks.h"

#include "AmountInWords.h"
#include "DocumentRules.h"
#include "Field.h"
#include "StockLedger.h"

#include <QFile>
#include <QSet>
#include <cmath>
#include <optional>

namespace varnok::testing::books {

QString headerToken(int idSale) { return QStringLiteral("init-%1").arg(idSale); }
QString writeOffToken(int id) { return QStringLiteral("spis-%1").arg(id); }
QString transferToken(int id) { return QStringLiteral("perem-%1").arg(id); }

void seed(Database &db)
{
    Database::Action act(db);
    db.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный')"));
    db.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('Бакалея', 1)"));
    for (int p = 1; p <= products; ++p)
        db.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, PRICE_PRIH, PRICE_RASH, OSTATOK) "
                               "VALUES ('Товар %1', 1, %2, %3, %4)")
                    .arg(p)
                    .arg(1'000 * p + 0.25)
                    .arg(1'250 * p + 0.75)
                    .arg(openingStock, 0, 'f', 0));
    db.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT) VALUES ('ООО \"Заря\"')"));
    db.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, SEL) VALUES ('ЗАО \"Варнок\"', '+')"));
    for (int d = 1; d <= salesDocuments; ++d)
        db.exec(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, ID_CLIENT, CLIENT, SUMMA_STRING) "
                               "VALUES ('2026-03-%1', '%2', 1, 'ООО \"Заря\"', '%3')")
                    .arg(10 + d)
                    .arg(headerToken(d), AmountInWords(0)));
    for (int d = 1; d <= receiptDocuments; ++d)
        db.exec(QStringLiteral("INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK) "
                               "VALUES ('2026-03-0%1', 'П-%1', 'АО \"Опт\"')")
                    .arg(d));
    for (int d = 1; d <= cashDays; ++d)
        db.exec(QStringLiteral("INSERT INTO KASSA (DATE_KASSA) VALUES ('2026-03-2%1')").arg(d));
    // The openings in the stock ledger; codes, so that a transfer finds or makes the receiving product.
    db.exec(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, STAMP) SELECT '2026-01-01', "
                           "ID_TOVAR, OSTATOK, PRICE_PRIH, 'OPEN', '2026-01-01 08:00:00' FROM TOVAR"));
    db.exec(QStringLiteral("UPDATE TOVAR SET SHIFR = 'Т-' || ID_TOVAR"));
    db.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Северный')"));
    for (int d = 1; d <= writeOffs; ++d) {
        db.exec(QStringLiteral("INSERT INTO DOC_SPIS (DATA_SPIS, N_SPIS, ID_SKLAD) VALUES ('2026-03-15', '%1', 1)")
                    .arg(writeOffToken(d)));
        db.exec(QStringLiteral("INSERT INTO TOV_SPIS (ID_SPIS, ID_TOVAR, NAME_TOVAR, KOLVO, PRICE, PRICHINA) "
                               "VALUES (%1, %2, 'Товар %2', %3, 10, 'бой')")
                    .arg(d)
                    .arg(1 + d % products)
                    .arg(d * 2.5));
    }
    for (int d = 1; d <= transfers; ++d) {
        db.exec(QStringLiteral("INSERT INTO DOC_PEREM (DATA_PEREM, N_PEREM, ID_SKLAD, ID_SKLAD_TO) VALUES ('2026-03-16', '%1', 1, 2)")
                    .arg(transferToken(d)));
        db.exec(QStringLiteral("INSERT INTO TOV_PEREM (ID_PEREM, ID_TOVAR, NAME_TOVAR, KOLVO, PRICE) "
                               "VALUES (%1, %2, 'Товар %2', %3, 10)")
                    .arg(d)
                    .arg(1 + d % 2) // two transfers of one product: its receiving product is made once
                    .arg(d * 7));
    }
    act.commit();
}

Log readLog(const QString &path)
{
    Log log;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        log.errors << QStringLiteral("%1: журнала нет").arg(path);
        return log;
    }
    const QByteArray all = f.readAll();
    // A line cut short by a kill is not a record.
    const QList<QByteArray> lines = all.left(all.lastIndexOf('\n') + 1).split('\n');
    QString open;
    for (const QByteArray &raw : lines) {
        const QStringList w = QString::fromUtf8(raw).split(QLatin1Char(' '));
        if (w.value(0) == QLatin1String("TRY")) {
            open = w.value(1);
        } else if (w.value(0) == QLatin1String("OK") && w.size() == 6) {
            log.writes.push_back({w[1], w[2], w[3].toLongLong(), w[4], w[5]});
            open.clear();
        } else if (w.value(0) == QLatin1String("REFUSED")) {
            ++log.refused;
            open.clear();
        } else if (!raw.isEmpty()) {
            log.errors << QString::fromUtf8(raw);
            open.clear();
        }
    }
    log.unfinished = open;
    return log;
}

namespace {

bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)) + 1e-6; }
bool none(const QVariant &v) { return !v.isValid() || v.isNull(); }

// A sum over lines as SUM gives it: empty lines skipped, no line with a value gives empty.
struct Sum {
    double value = 0;
    bool any = false;
    void add(const QVariant &v)
    {
        if (none(v))
            return;
        value += v.toDouble();
        any = true;
    }
    bool matches(const QVariant &stored) const { return any ? !none(stored) && near(stored.toDouble(), value) : none(stored); }
};

struct Checker {
    Database &db;
    const std::vector<Log> &logs;
    QStringList problems;
    QSet<QString> unfinished; // actions of killed workstations: stored or not
    QSet<QString> usedUnfinished;

    // The stored token of each row of a table.
    std::map<qint64, QString> tokens(const QString &table, const QString &key, const QString &tokenColumn)
    {
        std::map<qint64, QString> out;
        auto st = db.prepare(QStringLiteral("SELECT %1, %2 FROM %3").arg(key, tokenColumn, table));
        while (st.step())
            out[st.int64(0)] = st.value(1).toString();
        return out;
    }
    bool takeUnfinished(const QString &token)
    {
        if (!unfinished.contains(token) || usedUnfinished.contains(token))
            return false;
        usedUnfinished.insert(token);
        return true;
    }
    bool anyUnfinishedLeft()
    {
        for (const QString &t : unfinished)
            if (!usedUnfinished.contains(t)) {
                usedUnfinished.insert(t);
                return true;
            }
        return false;
    }

    // Every row's successful writes must form one chain, each reading what the one before it
    // wrote: two writes that read the same value mean one overwrote the other unseen.
    void chains(const QString &table, const QString &key, const QString &tokenColumn,
                const std::map<qint64, QString> &initial)
    {
        std::map<qint64, std::vector<Write>> byRow;
        for (const Log &l : logs)
            for (const Write &w : l.writes)
                if (w.table == table)
                    byRow[w.rowid].push_back(w);
        for (const auto &[rowid, first] : initial)
            byRow[rowid].push_back({table, QStringLiteral("ins"), rowid, QStringLiteral("-"), first});
        std::map<qint64, QString> stored = tokens(table, key, tokenColumn);
        for (auto &[rowid, writes] : byRow) {
            const QString where = QStringLiteral("%1 %2").arg(table).arg(rowid);
            std::map<QString, const Write *> next;
            const Write *insert = nullptr;
            for (const Write &w : writes) {
                if (w.op == QLatin1String("ins")) {
                    if (insert)
                        problems << where + QStringLiteral(": записана дважды");
                    insert = &w;
                    continue;
                }
                if (next.count(w.read))
                    problems << where + QStringLiteral(": две записи прочли «%1», одна потеряна (%2 «%3», %4 «%5»)")
                                            .arg(w.read, next[w.read]->op, next[w.read]->written, w.op, w.written);
                next[w.read] = &w;
            }
            QString at;
            size_t used = 0;
            if (insert) {
                at = insert->written;
                used = 1;
            } else if (!writes.empty()) {
                // The insert was the killed workstation's unfinished action.
                at = writes.front().read;
                for (const Write &w : writes)
                    if (!std::any_of(writes.begin(), writes.end(), [&](const Write &o) { return o.written == w.read; }))
                        at = w.read;
                if (!takeUnfinished(at))
                    problems << where + QStringLiteral(": изменена, но не записана");
            }
            bool gone = false;
            for (;;) {
                auto it = next.find(at);
                if (it == next.end()) {
                    // A write stored by a killed workstation that never saw it end.
                    auto later = std::find_if(writes.begin(), writes.end(), [&](const Write &w) {
                        return w.op != QLatin1String("ins") && unfinished.contains(w.read) &&
                               !usedUnfinished.contains(w.read) && w.read != at;
                    });
                    if (later != writes.end() && takeUnfinished(later->read)) {
                        at = later->read;
                        continue;
                    }
                    break;
                }
                ++used;
                if (it->second->op == QLatin1String("del")) {
                    gone = true;
                    break;
                }
                at = it->second->written;
            }
            if (used != writes.size())
                problems << where + QStringLiteral(": %1 записей из %2 не следуют одна за другой").arg(writes.size() - used).arg(writes.size());
            const auto s = stored.find(rowid);
            if (gone) {
                if (s != stored.end())
                    problems << where + QStringLiteral(": удалена, но осталась");
            } else if (s == stored.end()) {
                if (!anyUnfinishedLeft())
                    problems << where + QStringLiteral(": пропала");
            } else if (s->second != at && !takeUnfinished(s->second)) {
                problems << where + QStringLiteral(": хранит «%1», последняя запись «%2»").arg(s->second, at);
            }
            if (s != stored.end())
                stored.erase(s);
        }
        for (const auto &[rowid, token] : stored)
            if (!takeUnfinished(token))
                problems << QStringLiteral("%1 %2: «%3» не записывал никто").arg(table).arg(rowid).arg(token);
    }

    void stock()
    {
        std::map<qint64, qint64> moved;
        for (const char *sql : {"SELECT ID_TOVAR, KOLVO_TOVAR, 1 FROM TOV_PRIH", "SELECT ID_TOVAR, KOLVO_TOVAR, -1 FROM TOV_SALE"}) {
            auto st = db.prepare(QString::fromLatin1(sql));
            while (st.step())
                moved[st.int64(0)] += st.int64(2) * (none(st.value(1)) ? 0 : fieldtext::roundHalfEven(st.value(1).toDouble()));
        }
        std::map<qint64, double> documents; // posted write-offs and transfers
        for (const char *sql : {"SELECT L.ID_TOVAR, -L.KOLVO FROM TOV_SPIS L JOIN DOC_SPIS D ON D.ID_SPIS = L.ID_SPIS "
                                "WHERE D.PROVEDEN = '+'",
                                "SELECT L.ID_TOVAR, -L.KOLVO FROM TOV_PEREM L JOIN DOC_PEREM D ON D.ID_PEREM = L.ID_PEREM "
                                "WHERE D.PROVEDEN = '+'",
                                "SELECT L.ID_TOVAR_TO, L.KOLVO FROM TOV_PEREM L JOIN DOC_PEREM D ON D.ID_PEREM = L.ID_PEREM "
                                "WHERE D.PROVEDEN = '+'"}) {
            auto st = db.prepare(QString::fromLatin1(sql));
            while (st.step())
                documents[st.int64(0)] += st.value(1).toDouble();
        }
        problems << stockLedgerProblems(db);
        auto received = db.prepare(QStringLiteral("SELECT count(*) FROM TOVAR T JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG "
                                                  "WHERE G.ID_SKLAD = 2 GROUP BY T.SHIFR HAVING count(*) > 1"));
        if (received.step())
            problems << QStringLiteral("товар-получатель перемещения создан дважды");
        auto st = db.prepare(QStringLiteral("SELECT ID_TOVAR, OSTATOK FROM TOVAR ORDER BY ID_TOVAR"));
        while (st.step()) {
            const double want = (st.int64(0) <= products ? openingStock : 0) + double(moved[st.int64(0)]) + documents[st.int64(0)];
            if (st.value(1).toDouble() != want)
                problems << QStringLiteral("остаток товара %1: %2, приходы минус расходы дают %3")
                                .arg(st.int64(0)).arg(st.value(1).toDouble(), 0, 'f', 0).arg(want, 0, 'f', 0);
        }
    }

    void headers()
    {
        struct Totals {
            Sum summa, nds, nalog, all;
        };
        std::map<qint64, Totals> lines;
        auto st = db.prepare(QStringLiteral(
            "SELECT ID_SALE, ID_TOVAR_SALE, KOLVO_TOVAR, PRICE, NDS, NALOG, SUMMA, SUMMA_NDS, SUMMA_NALOG, ALL_SUMMA "
            "FROM TOV_SALE ORDER BY ID_TOVAR_SALE"));
        while (st.step()) {
            const SaleLineSums s = computeSaleLine(st.value(2), st.value(3), st.value(4), st.value(5));
            const QVariant want[] = {s.summa, s.summaNds, s.summaNalog, s.allSumma};
            for (int i = 0; i < 4; ++i)
                if (none(want[i]) != none(st.value(6 + i)) || (!none(want[i]) && !near(want[i].toDouble(), st.value(6 + i).toDouble())))
                    problems << QStringLiteral("строка продажи %1: суммы не по количеству и цене").arg(st.int64(1));
            Totals &t = lines[st.int64(0)];
            t.summa.add(st.value(6));
            t.nds.add(st.value(7));
            t.nalog.add(st.value(8));
            t.all.add(st.value(9));
        }
        auto h = db.prepare(QStringLiteral("SELECT ID_SALE, DOC_SUMMA, DOC_NDS, DOC_NALOG, DOC_ALL_SUMMA, SUMMA_STRING FROM DOC_SALE"));
        while (h.step()) {
            const Totals &t = lines[h.int64(0)];
            if (!t.summa.matches(h.value(1)) || !t.nds.matches(h.value(2)) || !t.nalog.matches(h.value(3)) ||
                !t.all.matches(h.value(4)))
                problems << QStringLiteral("документ %1: итоги %2 не равны строкам %3")
                                .arg(h.int64(0)).arg(h.value(1).toDouble(), 0, 'f', 2).arg(t.summa.value, 0, 'f', 2);
            if (h.value(5).toString() != AmountInWords(h.value(1).toDouble()))
                problems << QStringLiteral("документ %1: сумма прописью «%2»").arg(h.int64(0)).arg(h.value(5).toString());
        }
    }

    void cash()
    {
        double allIn = 0, allOut = 0;
        std::map<qint64, double> in, out;
        for (auto [sql, into, all] : {std::tuple{"SELECT ID_KASSA, VHOD_SUMMA FROM VH_KASSA", &in, &allIn},
                                      std::tuple{"SELECT ID_KASSA, ISHOD_SUMMA FROM IS_KASSA", &out, &allOut}}) {
            auto st = db.prepare(QString::fromLatin1(sql));
            while (st.step()) {
                (*into)[st.int64(0)] += st.value(1).toDouble();
                *all += st.value(1).toDouble();
            }
        }
        bool bookNetSomewhere = false;
        auto st = db.prepare(QStringLiteral("SELECT ID_KASSA, PRIHOD_OBOROT, RASHOD_OBOROT, ISHOD_OSTATOK, VHOD_OSTATOK FROM KASSA"));
        while (st.step()) {
            const qint64 id = st.int64(0);
            const double dayIn = st.value(1).toDouble(), dayOut = st.value(2).toDouble(), closing = st.value(3).toDouble();
            if (!near(dayIn, in[id]) || !near(dayOut, out[id]))
                problems << QStringLiteral("кассовый день %1: обороты %2 и %3, записи дают %4 и %5")
                                .arg(id).arg(dayIn, 0, 'f', 2).arg(dayOut, 0, 'f', 2).arg(in[id], 0, 'f', 2).arg(out[id], 0, 'f', 2);
            if (!near(st.value(4).toDouble(), (closing - dayIn) + dayOut))
                problems << QStringLiteral("кассовый день %1: входящий остаток не по исходящему и оборотам").arg(id);
            bookNetSomewhere = bookNetSomewhere || near(closing, allIn - allOut);
        }
        // The day recomputed last counted every entry stored before it.
        if (!bookNetSomewhere && (allIn != 0 || allOut != 0))
            problems << QStringLiteral("ни один кассовый день не показывает остаток книги %1").arg(allIn - allOut, 0, 'f', 2);
    }
};

} // namespace

QStringList check(Database &db, const std::vector<Log> &logs)
{
    Checker c{db, logs, {}, {}, {}};
    for (const Log &l : logs) {
        c.problems << l.errors;
        if (!l.unfinished.isEmpty())
            c.unfinished.insert(l.unfinished);
    }
    std::map<qint64, QString> headers;
    for (int d = 1; d <= salesDocuments; ++d)
        headers[d] = headerToken(d);
    c.chains(QStringLiteral("DOC_SALE"), QStringLiteral("ID_SALE"), QStringLiteral("N_NAKLAD"), headers);
    c.chains(QStringLiteral("TOV_SALE"), QStringLiteral("ID_TOVAR_SALE"), QStringLiteral("N_DECLAR"), {});
    c.chains(QStringLiteral("TOV_PRIH"), QStringLiteral("ID_TOVAR_PRIHOD"), QStringLiteral("NAME_TOVAR"), {});
    c.chains(QStringLiteral("VH_KASSA"), QStringLiteral("ID_VHOD_KASSA"), QStringLiteral("VHOD_ZA_CHTO"), {});
    c.chains(QStringLiteral("IS_KASSA"), QStringLiteral("ID_ISHOD_KASSA"), QStringLiteral("ISHOD_ZA_CHTO"), {});
    std::map<qint64, QString> spis, perem;
    for (int d = 1; d <= writeOffs; ++d)
        spis[d] = writeOffToken(d);
    for (int d = 1; d <= transfers; ++d)
        perem[d] = transferToken(d);
    c.chains(QStringLiteral("DOC_SPIS"), QStringLiteral("ID_SPIS"), QStringLiteral("N_SPIS"), spis);
    c.chains(QStringLiteral("DOC_PEREM"), QStringLiteral("ID_PEREM"), QStringLiteral("N_PEREM"), perem);
    c.stock();
    c.headers();
    c.cash();
    return c.problems;
}

} // namespace varnok::testing::books
