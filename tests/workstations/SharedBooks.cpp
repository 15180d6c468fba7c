/*
 * Builds a known set of books in an empty database and, after several workstations have worked on
 * it, judges what they left there. seed() gives the rows it wants to follow a text token, and a
 * workstation's log tells which token each write read and which it left. readLog() turns one such
 * log into writes, refusals and at most one action without an answer. check() joins the writes of
 * all logs into one chain per row, compares the end of each chain with the stored token, then
 * recomputes stock, returns, sale totals and cash from the rows themselves. The seeding relies on
 * row numbers counting from 1, since check() rebuilds the expected tokens from those numbers.
 * Problems are gathered as text, so one bad row doesn't hide the next.
 */
#include "SharedBooks.h"

#include "AmountInWords.h"
#include "DocumentRules.h"
#include "Field.h"
#include "Kopecks.h"
#include "Returns.h"
#include "StockLedger.h"

#include <QDate>
#include <QFile>
#include <QSet>
#include <cmath>
#include <optional>

namespace varnok::testing::books {

// seed() stores these tokens and check() makes them again from the row number, so both sides must
// go through the same function: row 3 of DOC_SALE starts as "init-3". readLog() splits records at
// spaces, so a token with a space in it would break the record that names it.
QString headerToken(int idSale) { return QStringLiteral("init-%1").arg(idSale); }
QString writeOffToken(int id) { return QStringLiteral("spis-%1").arg(id); }
QString transferToken(int id) { return QStringLiteral("perem-%1").arg(id); }
QString sourceLineToken(bool sale, int line) { return QStringLiteral("%1-%2").arg(sale ? u"prod" : u"prih").arg(line); }
QString returnToken(bool customer, int id) { return QStringLiteral("%1-%2").arg(customer ? u"vozp" : u"vozv").arg(id); }

namespace {

// Binds the values in order to ?1, ?2 and so on (SQL parameters count from 1, the vector from 0)
// and returns the number the database gave the row. An empty list suits a statement without
// parameters.
qint64 insertRow(Database &db, const QString &sql, const std::vector<QVariant> &values)
{
    auto st = db.prepare(sql);
    for (size_t i = 0; i < values.size(); ++i)
        st.bind(int(i + 1), values[i]);
    st.run();
    return db.lastInsertRowId();
}

// The sale and the receipt returns are made from, written as their rules would write them
// (the line sums, the header's totals, «Остаток»), and the returns of them.
void seedReturns(Database &db)
{
    // Seeded straight after the other sales, because check() expects the row numbered returnSale
    // to hold this token.
    const qint64 sale = insertRow(db, QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, ID_CLIENT, CLIENT) "
                                                     "VALUES ('2026-03-14', ?1, 1, 'ООО \"Заря\"')"),
                                  {headerToken(returnSale)});
    // Serves the receipt's lines below as well; they leave nalog empty and don't use it.
    struct Sold {
        int product;
        double quantity, price;
        QVariant nalog;
    };
    // The prices are the selling prices seed() gives products 1 and 2 (1'250 * 2 + 0.75 =
    // 2'500.75). The second line has no NALOG, so the empty case is stored and checked too.
    const Sold sold[returnSourceLines] = {{1, 10, 1'250.75, 5.0}, {2, 24, 2'500.75, QVariant()}};
    for (int n = 0; n < returnSourceLines; ++n) {
        const Sold &l = sold[n];
        // The rate 20 stands here and again as a literal in the INSERT. The two must stay equal:
        // headers() recomputes the sums from the stored NDS and would report the line otherwise.
        const SaleLineSums sums = computeSaleLine(l.quantity, l.price, 20.0, l.nalog);
        const qint64 line = insertRow(db, QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, NAME_TOVAR, PRICE, KOLVO_TOVAR, "
                                                         "NDS, NALOG, N_DECLAR, SUMMA, SUMMA_NDS, SUMMA_NALOG, ALL_SUMMA) "
                                                         "VALUES (?1, ?2, ?3, ?4, ?5, 20, ?6, ?7, ?8, ?9, ?10, ?11)"),
                                      {sale, l.product, QStringLiteral("Товар %1").arg(l.product), l.price, l.quantity,
                                       l.nalog, sourceLineToken(true, n + 1), sums.summa, sums.summaNds, sums.summaNalog,
                                       sums.allSumma});
        // The returns below name their source lines as 1 and 2, and check() expects the tokens on
        // those rows, so any other number would tie the returns to the wrong lines. Better to stop
        // here than to report false problems later.
        if (line != n + 1)
            throw DataError(QStringLiteral("строка продажи %1 записана под номером %2").arg(n + 1).arg(line));
        // stock() subtracts each line of TOV_SALE from the opening quantity, so the product has to
        // be lowered by the same amount: product 1 goes down by 10, product 2 by 24.
        db.exec(QStringLiteral("UPDATE TOVAR SET OSTATOK = OSTATOK - %1 WHERE ID_TOVAR = %2").arg(l.quantity).arg(l.product));
    }
    // SUM skips empty values and gives NULL when there are no others, which is the rule the Sum
    // struct follows when headers() checks these totals.
    db.exec(QStringLiteral("UPDATE DOC_SALE SET DOC_SUMMA = T.S, DOC_NDS = T.N, DOC_NALOG = T.L, DOC_ALL_SUMMA = T.A FROM "
                           "(SELECT SUM(SUMMA) AS S, SUM(SUMMA_NDS) AS N, SUM(SUMMA_NALOG) AS L, SUM(ALL_SUMMA) AS A "
                           "FROM TOV_SALE WHERE ID_SALE = %1) AS T WHERE ID_SALE = %1")
                .arg(sale));
    // The words are made from the total as stored, read back after the update, because headers()
    // compares SUMMA_STRING with the words for the stored DOC_SUMMA.
    auto total = db.prepare(QStringLiteral("SELECT DOC_SUMMA FROM DOC_SALE WHERE ID_SALE = ?1"));
    total.bind(1, sale);
    total.step();
    auto words = db.prepare(QStringLiteral("UPDATE DOC_SALE SET SUMMA_STRING = ?1 WHERE ID_SALE = ?2"));
    words.bind(1, AmountInWords(total.value(0).toDouble()));
    words.bind(2, sale);
    words.run();

    const qint64 receipt = insertRow(db, QStringLiteral("INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK) "
                                                        "VALUES ('2026-03-03', 'П-%1', 'АО \"Опт\"')")
                                             .arg(returnReceipt),
                                     {});
    // Purchase prices of products 3 and 4 as seed() sets them: 1'000 * 3 + 0.25 = 3'000.25.
    const Sold received[returnSourceLines] = {{3, 300, 3'000.25, {}}, {4, 50, 4'000.25, {}}};
    for (int n = 0; n < returnSourceLines; ++n) {
        const Sold &l = received[n];
        // For a receipt line the token goes into NAME_TOVAR, for a sale line into N_DECLAR.
        // check() reads the tokens from these same columns, so a change of column has to be made
        // in both places.
        const qint64 line = insertRow(db, QStringLiteral("INSERT INTO TOV_PRIH (ID_PRIHOD_DOC, ID_TOVAR, NAME_TOVAR, PRICE_TOVAR, "
                                                         "KOLVO_TOVAR, SUMMA) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
                                      {receipt, l.product, sourceLineToken(false, n + 1), l.price, l.quantity,
                                       l.price * l.quantity});
        // The same condition as for the sale: the supplier returns refer to these lines by number.
        if (line != n + 1)
            throw DataError(QStringLiteral("строка прихода %1 записана под номером %2").arg(n + 1).arg(line));
        db.exec(QStringLiteral("UPDATE TOVAR SET OSTATOK = OSTATOK + %1 WHERE ID_TOVAR = %2").arg(l.quantity).arg(l.product));
    }

    // Each return: its date, whether the money goes back, its lines (source line, quantity, «брак»).
    struct Back {
        // The source line's row number, 1 or 2, which the checks above have made sure of.
        int line;
        double quantity;
        bool defect;
    };
    struct Return {
        const char *date;
        bool money;
        std::vector<Back> lines;
    };
    const Return in[customerReturns] = {{"2026-03-21", true, {{1, 6, false}, {2, 10, true}}},
                                        {"2026-03-25", true, {{1, 6, true}, {2, 10, false}}},
                                        {"2026-03-21", false, {{1, 3, false}, {2, 10, false}}},
                                        {"2026-03-25", true, {{2, 8, false}}}};
    const Return out[supplierReturns] = {{"2026-03-22", false, {{1, 200, false}, {2, 30, false}}},
                                         {"2026-03-22", false, {{1, 200, false}}},
                                         {"2026-03-22", false, {{2, 30, false}}}};
    // The two kinds live in separate tables, so each numbers its returns from 1 and the same r + 1
    // test serves both.
    for (bool customer : {true, false}) {
        const StockDocKind &k = customer ? returnInKind() : returnOutKind();
        const int count = customer ? customerReturns : supplierReturns;
        for (int r = 0; r < count; ++r) {
            const Return &planned = customer ? in[r] : out[r];
            const qint64 doc = createReturn(db, k, customer ? sale : receipt, QDate::fromString(QLatin1String(planned.date), Qt::ISODate));
            // check() expects returnToken(customer, d) on row d, so the numbers must run on from 1
            // without a gap.
            if (doc != r + 1)
                throw DataError(QStringLiteral("возврат %1 записан под номером %2").arg(r + 1).arg(doc));
            for (const Back &b : planned.lines) {
                const qint64 line = addReturnLine(db, k, doc, b.line, b.quantity);
                // The table is named outright, not taken from k, so a defect may be planned for
                // customer returns only; the supplier plans above have none. stock() leaves these
                // lines out by comparing KUDA with the word itself, so defectPlace() must give
                // that same word.
                if (b.defect)
                    db.exec(QStringLiteral("UPDATE TOV_VOZP SET KUDA = '%1' WHERE ID_TOV_VOZP = %2").arg(defectPlace()).arg(line));
            }
            // The token replaces whatever number the return was created with. The five strings are
            // put in together as %1 to %5, the row number afterwards as %6. VOZVRAT_DENEG is set
            // only where the plan gives money back, which no supplier return does. PROVEDEN isn't
            // touched: check() expects a return without a logged action to be unposted.
            db.exec(QStringLiteral("UPDATE %1 SET %2 = '%3'%4 WHERE %5 = %6")
                        .arg(k.docTable, k.numberField, returnToken(customer, r + 1),
                             planned.money ? QStringLiteral(", VOZVRAT_DENEG = '+'") : QString(), k.docKey)
                        .arg(doc));
        }
    }
}

} // namespace

// Needs an empty database: the store, group and client are referred to as number 1, the second
// store as 2, and products as 1 to products. Everything runs inside one action that is committed
// at the end, so an exception on the way leaves before the commit.
void seed(Database &db)
{
    Database::Action act(db);
    db.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный')"));
    db.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('Бакалея', 1)"));
    // Product p costs 1'000 * p + 0.25 and sells for 1'250 * p + 0.75, so product 3 has 3'000.25
    // and 3'750.75. Each product starts with the same quantity, which stock() adds to the
    // movements as the opening.
    for (int p = 1; p <= products; ++p)
        db.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, PRICE_PRIH, PRICE_RASH, OSTATOK) "
                               "VALUES ('Товар %1', 1, %2, %3, %4)")
                    .arg(p)
                    .arg(1'000 * p + 0.25)
                    .arg(1'250 * p + 0.75)
                    .arg(openingStock, 0, 'f', 0));
    db.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT) VALUES ('ООО \"Заря\"')"));
    db.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, SEL) VALUES ('ЗАО \"Варнок\"', '+')"));
    // A sale without lines keeps its totals empty. An empty total reads as 0 in headers(), so the
    // words must be those for 0 from the start, or an untouched document would be reported. The
    // days begin at the 11th.
    for (int d = 1; d <= salesDocuments; ++d)
        db.exec(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, ID_CLIENT, CLIENT, SUMMA_STRING) "
                               "VALUES ('2026-03-%1', '%2', 1, 'ООО \"Заря\"', '%3')")
                    .arg(10 + d)
                    .arg(headerToken(d), AmountInWords(0)));
    // The day is a zero followed by d, so this holds for up to nine documents. These headers carry
    // no token: check() follows the lines of receipts, not their headers.
    for (int d = 1; d <= receiptDocuments; ++d)
        db.exec(QStringLiteral("INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK) "
                               "VALUES ('2026-03-0%1', 'П-%1', 'АО \"Опт\"')")
                    .arg(d));
    // The day is a 2 followed by d, giving the 21st onwards, and so takes at most nine days.
    for (int d = 1; d <= cashDays; ++d)
        db.exec(QStringLiteral("INSERT INTO KASSA (DATE_KASSA) VALUES ('2026-03-2%1')").arg(d));
    // The openings in the stock ledger; codes, so that a transfer finds or makes the receiving product.
    db.exec(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, STAMP) SELECT '2026-01-01', "
                           "ID_TOVAR, OSTATOK, PRICE_PRIH, 'OPEN', '2026-01-01 08:00:00' FROM TOVAR"));
    // The code is what stock() groups the second store's products by when it looks for a receiving
    // product made twice, so it has to differ from product to product.
    db.exec(QStringLiteral("UPDATE TOVAR SET SHIFR = 'Т-' || ID_TOVAR"));
    // Becomes store 2, which the transfers below name as their destination and stock() names in
    // its query. The seeded group belongs to store 1, so store 2 starts without products.
    db.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Северный')"));
    // The write-offs and transfers are stored without PROVEDEN, and stock() counts only documents
    // marked '+', so they leave the stock alone until somebody posts them.
    for (int d = 1; d <= writeOffs; ++d) {
        db.exec(QStringLiteral("INSERT INTO DOC_SPIS (DATA_SPIS, N_SPIS, ID_SKLAD) VALUES ('2026-03-15', '%1', 1)")
                    .arg(writeOffToken(d)));
        // Document d takes product 1 + d % products, so the first takes product 2 and document
        // number products wraps round to product 1. The quantities 2.5, 5, 7.5 include halves on
        // purpose for stock(), which counts write-offs unrounded.
        db.exec(QStringLiteral("INSERT INTO TOV_SPIS (ID_SPIS, ID_TOVAR, NAME_TOVAR, KOLVO, PRICE, PRICHINA) "
                               "VALUES (%1, %2, 'Товар %2', %3, 10, 'бой')")
                    .arg(d)
                    .arg(1 + d % products)
                    .arg(d * 2.5));
    }
    for (int d = 1; d <= transfers; ++d) {
        db.exec(QStringLiteral("INSERT INTO DOC_PEREM (DATA_PEREM, N_PEREM, ID_SKLAD, ID_SKLAD_TO) VALUES ('2026-03-16', '%1', 1, 2)")
                    .arg(transferToken(d)));
        // With d % 2 the products alternate 2, 1, 2, 1 and the quantities are 7, 14, 21, so from
        // the third transfer on a product is moved more than once.
        db.exec(QStringLiteral("INSERT INTO TOV_PEREM (ID_PEREM, ID_TOVAR, NAME_TOVAR, KOLVO, PRICE) "
                               "VALUES (%1, %2, 'Товар %2', %3, 10)")
                    .arg(d)
                    .arg(1 + d % 2) // two transfers of one product: its receiving product is made once
                    .arg(d * 7));
    }
    // Comes after the opening rows of DVIG_TOV, which copy OSTATOK as it stands: run earlier, the
    // seeded sale and receipt would already be inside the opening quantities.
    seedReturns(db);
    act.commit();
}

// A record is one line of words parted by single spaces. TRY names the token an action is about to
// write; OK, REFUSED or CAPPED answers it. A file that can't be opened gives a log holding just
// that error, so check() reports it instead of taking the workstation for an idle one.
Log readLog(const QString &path)
{
    Log log;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        log.errors << QStringLiteral("%1: журнала нет").arg(path);
        return log;
    }
    // Keeps the text up to the last line break: of "TRY a", a break and "OK DOC" just the first
    // line remains, and a counts as unfinished. With no break at all lastIndexOf gives -1, left(0)
    // is empty and no record is read.
    const QByteArray all = f.readAll();
    // A line cut short by a kill is not a record.
    const QList<QByteArray> lines = all.left(all.lastIndexOf('\n') + 1).split('\n');
    // The token of the last TRY still waiting for its answer.
    QString open;
    for (const QByteArray &raw : lines) {
        const QStringList w = QString::fromUtf8(raw).split(QLatin1Char(' '));
        if (w.value(0) == QLatin1String("TRY")) {
            open = w.value(1);
        } else if (w.value(0) == QLatin1String("OK") && w.size() == 6) {
            // The words after OK are table, operation, row number, token read and token written,
            // as in "OK DOC_VOZP post 2 vozp-2 x". An OK with any other number of words falls
            // through to the errors.
            log.writes.push_back({w[1], w[2], w[3].toLongLong(), w[4], w[5]});
            open.clear();
        } else if (w.value(0) == QLatin1String("REFUSED") || w.value(0) == QLatin1String("CAPPED")) {
            ++log.refused;
            // Adds 1 for CAPPED and 0 for REFUSED, so capped is a part of refused and not a count
            // beside it.
            log.capped += w.value(0) == QLatin1String("CAPPED");
            open.clear();
        } else if (!raw.isEmpty()) {
            // Any other text is kept whole as an error and closes the open action. The empty piece
            // that split leaves after the final line break is skipped.
            log.errors << QString::fromUtf8(raw);
            open.clear();
        }
    }
    // Still set when the log ends on a TRY: the action may or may not have reached the database.
    log.unfinished = open;
    return log;
}

namespace {

// The relative part allows for rounding in large sums, the fixed part for values near zero, where
// a relative one would shrink to nothing. At 1'000'000 the slack is about 0.001, still below a
// kopeck.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)) + 1e-6; }
bool none(const QVariant &v) { return !v.isValid() || v.isNull(); }

// A sum over lines as SUM gives it: empty lines skipped, no line with a value gives empty.
struct Sum {
    double value = 0;
    // Tells a total of 0 made of real values from no values at all, which value alone can't.
    bool any = false;
    void add(const QVariant &v)
    {
        if (none(v))
            return;
        value += v.toDouble();
        any = true;
    }
    // Emptiness has to agree as well as the amount: a stored 0 doesn't match a sum without values,
    // nor does a stored NULL match a sum of 0.
    bool matches(const QVariant &stored) const { return any ? !none(stored) && near(stored.toDouble(), value) : none(stored); }
};

// Carries the findings and the stock of unfinished tokens from one check to the next. The database
// and logs are held by reference and must outlive it. An unfinished token can excuse one oddity in
// the whole book, because a workstation has at most one action open when it stops.
struct Checker {
    Database &db;
    const std::vector<Log> &logs;
    QStringList problems;
    QSet<QString> unfinished; // actions of killed workstations: stored or not
    // Tokens that have already excused something. They stay in unfinished too, because returns()
    // still asks whether a token was an unfinished one after the chains have spent it.
    QSet<QString> usedUnfinished;

    // The stored token of each row of a table.
    std::map<qint64, QString> tokens(const QString &table, const QString &key, const QString &tokenColumn,
                                     const QString &where)
    {
        std::map<qint64, QString> out;
        // Table and column names can't be bound as parameters, so they are put into the text.
        // where is either empty or a whole clause including the word WHERE.
        auto st = db.prepare(QStringLiteral("SELECT %1, %2 FROM %3 %4").arg(key, tokenColumn, table, where));
        while (st.step())
            out[st.int64(0)] = st.value(1).toString();
        return out;
    }
    // Succeeds once per token, so a second row showing the same token is reported.
    bool takeUnfinished(const QString &token)
    {
        if (!unfinished.contains(token) || usedUnfinished.contains(token))
            return false;
        usedUnfinished.insert(token);
        return true;
    }
    // For a row that has vanished: a deletion leaves no token to look up, so any unspent one may
    // be its cause. Which one is taken depends on the set's order, and it is then no longer there
    // for later rows or tables.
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
    // `where`: the rows no workstation writes itself are left out.
    void chains(const QString &table, const QString &key, const QString &tokenColumn,
                const std::map<qint64, QString> &initial, const QString &where = {})
    {
        // The logs say nothing about order between workstations, so writes are just collected by
        // row here and put in order further down by following the tokens.
        std::map<qint64, std::vector<Write>> byRow;
        for (const Log &l : logs)
            for (const Write &w : l.writes)
                if (w.table == table)
                    byRow[w.rowid].push_back(w);
        // A seeded row enters as an insert that read nothing, so it starts a chain like a row made
        // by a workstation. An insert logged for the same number then shows up as a second one.
        for (const auto &[rowid, first] : initial)
            byRow[rowid].push_back({table, QStringLiteral("ins"), rowid, QStringLiteral("-"), first});
        // Rows are struck off this map as they are dealt with; what remains at the end was written
        // by no one known.
        std::map<qint64, QString> stored = tokens(table, key, tokenColumn, where);
        for (auto &[rowid, writes] : byRow) {
            const QString where = QStringLiteral("%1 %2").arg(table).arg(rowid);
            // Looks up, for a token, the write that read it. It points into writes, which
            // therefore must not grow while the row is being followed.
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
                // When two writes read the same token the later one in the list takes the place;
                // the other can't be reached on the walk and is counted as left over too.
                next[w.read] = &w;
            }
            // The token the row holds at this point of the walk. Following it needs a new token
            // for each write: a repeated one would lead the walk round in a circle.
            QString at;
            size_t used = 0;
            if (insert) {
                at = insert->written;
                used = 1;
            } else if (!writes.empty()) {
                // The insert was the killed workstation's unfinished action.
                at = writes.front().read;
                // The chain starts at a token that was read but that no logged write of this row
                // left. For writes b to c and a to b that is a, whatever their order in the logs.
                // The missing insert must then be an unfinished action that was to write a.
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
                        // Candidates are writes that read an unspent unfinished token, which shows
                        // that the unanswered action was stored after all.
                        return w.op != QLatin1String("ins") && unfinished.contains(w.read) &&
                               !usedUnfinished.contains(w.read) && w.read != at;
                    });
                    // Example: the row starts as a, an unfinished action made it u, and another
                    // workstation changed u to b. Nothing logged reads a, so the walk jumps to u,
                    // goes on to b and counts both logged writes. The jump spends u, so it can't
                    // be made twice.
                    if (later != writes.end() && takeUnfinished(later->read)) {
                        at = later->read;
                        continue;
                    }
                    break;
                }
                ++used;
                // Nothing can follow a deletion. Writes that do are left uncounted and reported
                // below.
                if (it->second->op == QLatin1String("del")) {
                    gone = true;
                    break;
                }
                at = it->second->written;
            }
            // An insert a with two writes that both read a gives used = 2 of 3, so one write is
            // reported as outside the chain.
            if (used != writes.size())
                problems << where + QStringLiteral(": %1 записей из %2 не следуют одна за другой").arg(writes.size() - used).arg(writes.size());
            const auto s = stored.find(rowid);
            if (gone) {
                if (s != stored.end())
                    problems << where + QStringLiteral(": удалена, но осталась");
            } else if (s == stored.end()) {
                // The chain ends without a logged deletion, yet the row isn't there: only an
                // unfinished deletion can account for it.
                if (!anyUnfinishedLeft())
                    problems << where + QStringLiteral(": пропала");
            } else if (s->second != at && !takeUnfinished(s->second)) {
                // Reached when the stored token is neither the chain's last nor an unfinished one;
                // an unfinished token here means that the unanswered action was the last to change
                // the row.
                problems << where + QStringLiteral(": хранит «%1», последняя запись «%2»").arg(s->second, at);
            }
            if (s != stored.end())
                stored.erase(s);
        }
        // Rows without any logged write or seeded token. An insert whose workstation never
        // recorded the answer is accepted through its unfinished token.
        for (const auto &[rowid, token] : stored)
            if (!takeUnfinished(token))
                problems << QStringLiteral("%1 %2: «%3» не записывал никто").arg(table).arg(rowid).arg(token);
    }

    // Rebuilds every product's quantity from its opening and the documents, and compares that with
    // the stored OSTATOK. Receipts, sales and returns count in whole units, write-offs and
    // transfers with their fractions.
    void stock()
    {
        // Each line is rounded by itself before it is added: two lines of 0.4 move nothing, while
        // rounding their sum of 0.8 would give 1. The third column of the queries is the
        // direction, 1 for in and -1 for out.
        std::map<qint64, qint64> moved;
        for (const char *sql : {"SELECT ID_TOVAR, KOLVO_TOVAR, 1 FROM TOV_PRIH", "SELECT ID_TOVAR, KOLVO_TOVAR, -1 FROM TOV_SALE"}) {
            auto st = db.prepare(QString::fromLatin1(sql));
            while (st.step())
                moved[st.int64(0)] += st.int64(2) * (none(st.value(1)) ? 0 : fieldtext::roundHalfEven(st.value(1).toDouble()));
        }
        // A transfer is read twice, once as a loss of ID_TOVAR and once as a gain of ID_TOVAR_TO.
        std::map<qint64, double> documents; // posted write-offs, transfers and returns
        for (const char *sql : {"SELECT L.ID_TOVAR, -L.KOLVO FROM TOV_SPIS L JOIN DOC_SPIS D ON D.ID_SPIS = L.ID_SPIS "
                                "WHERE D.PROVEDEN = '+'",

                                "SELECT L.ID_TOVAR, -L.KOLVO FROM TOV_PEREM L JOIN DOC_PEREM D ON D.ID_PEREM = L.ID_PEREM "
                                "WHERE D.PROVEDEN = '+'",
                                "SELECT L.ID_TOVAR_TO, L.KOLVO FROM TOV_PEREM L JOIN DOC_PEREM D ON D.ID_PEREM = L.ID_PEREM "
                                "WHERE D.PROVEDEN = '+'"}) {
            auto st = db.prepare(QString::fromUtf8(sql));
            while (st.step())
                documents[st.int64(0)] += st.value(1).toDouble();
        }
        // Returns move the stock by the whole units their lines' originals moved it by; a
        // defective line comes back and goes out at once.
        for (const char *sql : {"SELECT L.ID_TOVAR, L.KOLVO, 1 FROM TOV_VOZP L JOIN DOC_VOZP D ON D.ID_VOZP = L.ID_VOZP "
                                "WHERE D.PROVEDEN = '+' AND COALESCE(L.KUDA, '') <> 'брак'",
                                "SELECT L.ID_TOVAR, L.KOLVO, -1 FROM TOV_VOZV L JOIN DOC_VOZV D ON D.ID_VOZV = L.ID_VOZV "
                                "WHERE D.PROVEDEN = '+'"}) {
            // The query holds a Cyrillic word, so it has to be read as UTF-8; fromLatin1, enough
            // for the plain queries, would change the word and let defective lines count as stock.
            auto st = db.prepare(QString::fromUtf8(sql));
            while (st.step())
                documents[st.int64(0)] += double(st.int64(2) * fieldtext::roundHalfEven(st.value(1).toDouble()));
        }
        problems << stockLedgerProblems(db);
        // Two products with one code in store 2 mean that two transfers each made their own
        // receiving product. The query gives only such codes, so a single step is enough to know.
        auto received = db.prepare(QStringLiteral("SELECT count(*) FROM TOVAR T JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG "
                                                  "WHERE G.ID_SKLAD = 2 GROUP BY T.SHIFR HAVING count(*) > 1"));
        if (received.step())
            problems << QStringLiteral("товар-получатель перемещения создан дважды");
        auto st = db.prepare(QStringLiteral("SELECT ID_TOVAR, OSTATOK FROM TOVAR ORDER BY ID_TOVAR"));
        while (st.step()) {
            // Products numbered above products came into being during the run and start from 0. A
            // product with no movement gets 0 from both maps. The comparison is exact, without
            // near(): halves such as 2.5 have an exact binary form, so adding them loses nothing.
            const double want = (st.int64(0) <= products ? openingStock : 0) + double(moved[st.int64(0)]) + documents[st.int64(0)];
            if (st.value(1).toDouble() != want)
                problems << QStringLiteral("остаток товара %1: %2, приходы минус расходы дают %3")
                                .arg(st.int64(0)).arg(st.value(1).toDouble(), 0, 'f', 3).arg(want, 0, 'f', 3);
        }
    }

    // Checks sales from the bottom up: each line against its quantity, price and rates, then each
    // header against its lines.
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
            // In the order of columns 6 to 9 of the query, which the loop below counts on.
            const QVariant want[] = {s.summa, s.summaNds, s.summaNalog, s.allSumma};
            // A sum must be empty exactly where the rule leaves it empty, and near the computed
            // amount elsewhere.
            for (int i = 0; i < 4; ++i)
                if (none(want[i]) != none(st.value(6 + i)) || (!none(want[i]) && !near(want[i].toDouble(), st.value(6 + i).toDouble())))
                    problems << QStringLiteral("строка продажи %1: суммы не по количеству и цене").arg(st.int64(1));
            // The totals take the stored line sums, not the recomputed ones, so a wrong line is
            // reported as a line and doesn't make a consistent header look wrong as well.
            Totals &t = lines[st.int64(0)];
            t.summa.add(st.value(6));
            t.nds.add(st.value(7));
            t.nalog.add(st.value(8));
            t.all.add(st.value(9));
        }
        auto h = db.prepare(QStringLiteral("SELECT ID_SALE, DOC_SUMMA, DOC_NDS, DOC_NALOG, DOC_ALL_SUMMA, SUMMA_STRING FROM DOC_SALE"));
        while (h.step()) {
            // A document without lines gets fresh empty sums here, so its stored totals must be
            // empty and not 0.
            const Totals &t = lines[h.int64(0)];
            if (!t.summa.matches(h.value(1)) || !t.nds.matches(h.value(2)) || !t.nalog.matches(h.value(3)) ||
                !t.all.matches(h.value(4)))
                problems << QStringLiteral("документ %1: итоги %2 не равны строкам %3")
                                .arg(h.int64(0)).arg(h.value(1).toDouble(), 0, 'f', 2).arg(t.summa.value, 0, 'f', 2);
            if (h.value(5).toString() != AmountInWords(h.value(1).toDouble()))
                problems << QStringLiteral("документ %1: сумма прописью «%2»").arg(h.int64(0)).arg(h.value(5).toString());
        }
    }

    // The returns: each in the state the last action stored on it left it in, within what its
    // lines may take back, its sums by its rules, and its money back where it says so.
    void returns()
    {
        // The prefix covers both tables of returns. The table is part of the key, so equal tokens
        // in the two don't mix.
        std::map<QString, QString> lastOp; // table and written token: what that action did
        for (const Log &l : logs)
            for (const Write &w : l.writes)
                if (w.table.startsWith(QLatin1String("DOC_VOZ")))
                    lastOp[w.table + w.written] = w.op;
        for (bool customer : {true, false}) {
            const StockDocKind &k = customer ? returnInKind() : returnOutKind();
            auto st = db.prepare(QStringLiteral("SELECT %1, %2, PROVEDEN FROM %3").arg(k.docKey, k.numberField, k.docTable));
            while (st.step()) {
                const QString token = st.value(1).toString();
                const bool posted = st.value(2).toString() == QLatin1String("+");
                // A return still holding its seeded token has had no logged action and must be
                // unposted. Otherwise the action that wrote the token decides: "post" leaves it
                // posted, any other operation unposted.
                bool want = false;
                const auto op = lastOp.find(k.docTable + token);
                if (op != lastOp.end())
                    want = op->second == QLatin1String("post");
                else if (unfinished.contains(token))
                    continue; // the killed workstation's action: either way, as long as it is whole
                if (posted != want)
                    problems << QStringLiteral("%1 %2: %3, а последнее действие «%4» оставило его %5")
                                    .arg(k.docTable).arg(st.int64(0))
                                    .arg(posted ? QStringLiteral("проведён") : QStringLiteral("не проведён"), token,
                                         want ? QStringLiteral("проведённым") : QStringLiteral("непроведённым"));
            }
        }
        // No line takes back more than it sold (received), however many returns were posted at once.
        for (const char *sql : {"SELECT S.ID_TOVAR_SALE, MAX(S.KOLVO_TOVAR), SUM(R.KOLVO) FROM TOV_SALE S JOIN TOV_VOZP R ON "
                                "R.ID_TOVAR_SALE = S.ID_TOVAR_SALE JOIN DOC_VOZP H ON H.ID_VOZP = R.ID_VOZP "
                                "WHERE H.PROVEDEN = '+' GROUP BY S.ID_TOVAR_SALE",
                                "SELECT S.ID_TOVAR_PRIHOD, MAX(S.KOLVO_TOVAR), SUM(R.KOLVO) FROM TOV_PRIH S JOIN TOV_VOZV R ON "
                                "R.ID_TOVAR_PRIHOD = S.ID_TOVAR_PRIHOD JOIN DOC_VOZV H ON H.ID_VOZV = R.ID_VOZV "
                                "WHERE H.PROVEDEN = '+' GROUP BY S.ID_TOVAR_PRIHOD"}) {
            auto st = db.prepare(QString::fromLatin1(sql));
            while (st.step())
                if (st.value(2).toDouble() > st.value(1).toDouble() + 1e-6)
                    problems << QStringLiteral("строка %1 %2: возвращено %3, а было %4")
                                    .arg(QString::fromLatin1(sql).contains(QLatin1String("TOV_SALE")) ? QStringLiteral("продажи")
                                                                                                      : QStringLiteral("прихода"))
                                    .arg(st.int64(0)).arg(st.value(2).toDouble()).arg(st.value(1).toDouble());
        }
        // A line as its original: the product and price; its sums by the return's rule; the
        // header's totals the sums of its lines.
        for (bool customer : {true, false}) {
            const StockDocKind &k = customer ? returnInKind() : returnOutKind();
            // The two differences are 0 when the line agrees with its source. The supplier query
            // fills the columns it lacks with NULL, so both results can be read by the same column
            // numbers.
            const QString sql = customer ? QStringLiteral("SELECT L.ID_VOZP, L.ID_TOV_VOZP, L.KOLVO, L.PRICE, L.NDS, L.NALOG, L.SUMMA, "
                                                          "L.SUMMA_NDS, L.SUMMA_NALOG, L.ALL_SUMMA, S.ID_TOVAR - L.ID_TOVAR, "
                                                          "S.PRICE - L.PRICE FROM TOV_VOZP L LEFT JOIN TOV_SALE S ON "
                                                          "S.ID_TOVAR_SALE = L.ID_TOVAR_SALE")
                                         : QStringLiteral("SELECT L.ID_VOZV, L.ID_TOV_VOZV, L.KOLVO, L.PRICE, NULL, NULL, L.SUMMA, "
                                                          "NULL, NULL, NULL, S.ID_TOVAR - L.ID_TOVAR, S.PRICE_TOVAR - L.PRICE "
                                                          "FROM TOV_VOZV L LEFT JOIN TOV_PRIH S ON "
                                                          "S.ID_TOVAR_PRIHOD = L.ID_TOVAR_PRIHOD");
            struct Totals {
                Sum summa, nds, nalog, all;
            };
            std::map<qint64, Totals> totals;
            auto st = db.prepare(sql);
            while (st.step()) {
                const QString where = QStringLiteral("строка %1 %2").arg(k.lineTable).arg(st.int64(1));
                // The LEFT JOIN keeps a return line whose source line is gone; its difference is
                // then NULL, which is reported just like another product.
                if (none(st.value(10)) || st.value(10).toLongLong() != 0 || !near(st.value(11).toDouble(), 0))
                    problems << where + QStringLiteral(": товар или цена не те, что в исходной строке");
                const ReturnLineSums s = returnLineSums(k, st.value(2), st.value(3), st.value(4), st.value(5));
                const QVariant want[] = {s.summa, s.summaNds, s.summaNalog, s.allSumma};
                // A supplier return stores just SUMMA, so the other three sums are compared for
                // customer returns alone.
                for (int i = 0; i < (customer ? 4 : 1); ++i)
                    if (none(want[i]) != none(st.value(6 + i)) || (!none(want[i]) && !near(want[i].toDouble(), st.value(6 + i).toDouble())))
                        problems << where + QStringLiteral(": суммы не по количеству и цене");
                Totals &t = totals[st.int64(0)];
                t.summa.add(st.value(6));
                t.nds.add(st.value(7));
                t.nalog.add(st.value(8));
                t.all.add(st.value(9));
            }
            // NULL again holds the places of the totals a supplier return lacks, so the words stay
            // in column 5 for both kinds.
            auto h = db.prepare(customer ? QStringLiteral("SELECT ID_VOZP, DOC_SUMMA, DOC_NDS, DOC_NALOG, DOC_ALL_SUMMA, SUMMA_STRING FROM DOC_VOZP")
                                         : QStringLiteral("SELECT ID_VOZV, DOC_SUMMA, NULL, NULL, NULL, SUMMA_STRING FROM DOC_VOZV"));
            while (h.step()) {
                const Totals &t = totals[h.int64(0)];
                if (!t.summa.matches(h.value(1)) || (customer && (!t.nds.matches(h.value(2)) || !t.nalog.matches(h.value(3)) ||
                                                                  !t.all.matches(h.value(4)))))
                    problems << QStringLiteral("%1 %2: итоги %3 не равны строкам %4")
                                    .arg(k.docTable).arg(h.int64(0)).arg(h.value(1).toDouble(), 0, 'f', 2).arg(t.summa.value, 0, 'f', 2);
                if (h.value(5).toString() != AmountInWords(h.value(1).toDouble()))
                    problems << QStringLiteral("%1 %2: сумма прописью «%3»").arg(k.docTable).arg(h.int64(0)).arg(h.value(5).toString());
            }
        }
        // The money: an entry of the return's day for the return's sum while it is posted with
        // the money back, none otherwise.
        auto money = db.prepare(QStringLiteral("SELECT R.ID_VOZP, R.PROVEDEN, R.VOZVRAT_DENEG, R.DOC_SUMMA, R.DATA_VOZP, R.ID_KASSA, "
                                               "R.ID_ISHOD_KASSA, I.ID_KASSA, I.ISHOD_SUMMA, K.DATE_KASSA FROM DOC_VOZP R "
                                               "LEFT JOIN IS_KASSA I ON I.ID_ISHOD_KASSA = R.ID_ISHOD_KASSA "
                                               "LEFT JOIN KASSA K ON K.ID_KASSA = R.ID_KASSA"));
        while (money.step()) {
            const QString where = QStringLiteral("DOC_VOZP %1").arg(money.int64(0));
            // The cash entry is compared in whole kopecks, so the return's sum is rounded first. A
            // return that rounds to nothing needs no entry, even when posted with the money back.
            const Kopecks back = roundToKopecks(money.value(3).toDouble());
            const bool wanted = money.value(1).toString() == QLatin1String("+") && money.value(2).toString() == QLatin1String("+") &&
                                back.total > 0;
            // With no money due, both the cash day and the entry number must be empty, so undoing
            // a posting has to clear the two together.
            if (!wanted) {
                if (!none(money.value(5)) || !none(money.value(6)))
                    problems << where + QStringLiteral(": кассовая запись без выданных денег");
                continue;
            }
            // The tests run from coarse to fine and stop at the first that fails: the entry
            // exists, lies in the day the return names, that day has the return's date, and the
            // amount agrees. Without an entry the joined columns are NULL and the rest would mean
            // nothing. Dates are compared by their first ten characters, so a time part doesn't
            // matter.
            if (none(money.value(7)))
                problems << where + QStringLiteral(": деньги выданы, а записи в кассе нет");
            else if (money.value(7).toLongLong() != money.value(5).toLongLong())
                problems << where + QStringLiteral(": запись в кассе не того дня, что записан в возврате");
            else if (money.value(9).toString().left(10) != money.value(4).toString().left(10))
                problems << where + QStringLiteral(": деньги выданы днём %1, а возврат от %2")
                                        .arg(money.value(9).toString(), money.value(4).toString());
            else if (!near(money.value(8).toDouble(), double(back.total) / 100))
                problems << where + QStringLiteral(": выдано %1, а сумма возврата %2")
                                        .arg(money.value(8).toDouble(), 0, 'f', 2).arg(money.value(3).toDouble(), 0, 'f', 2);
        }
        // The checks above look at one return at a time and would pass two returns of equal sum
        // and date that share an entry; this one finds them.
        auto twice = db.prepare(QStringLiteral("SELECT ID_ISHOD_KASSA FROM DOC_VOZP WHERE ID_ISHOD_KASSA IS NOT NULL "
                                               "GROUP BY ID_ISHOD_KASSA HAVING count(*) > 1"));
        if (twice.step())
            problems << QStringLiteral("запись кассы %1 выдала деньги двух возвратов").arg(twice.int64(0));
        // The day a return's money made is made once however many post at once.
        auto days = db.prepare(QStringLiteral("SELECT DATE_KASSA FROM KASSA GROUP BY DATE_KASSA HAVING count(*) > 1"));
        while (days.step())
            problems << QStringLiteral("кассовый день %1 создан дважды").arg(days.value(0).toString());
    }

    // Compares the stored figures of each cash day with the entries themselves, and the whole
    // book's balance with the closing balances.
    void cash()
    {
        double allIn = 0, allOut = 0;
        std::map<qint64, double> in, out;
        // One loop serves both tables: the pointers say which map by day and which grand total a
        // query feeds.
        for (auto [sql, into, all] : {std::tuple{"SELECT ID_KASSA, VHOD_SUMMA FROM VH_KASSA", &in, &allIn},
                                      std::tuple{"SELECT ID_KASSA, ISHOD_SUMMA FROM IS_KASSA", &out, &allOut}}) {
            auto st = db.prepare(QString::fromLatin1(sql));
            while (st.step()) {
                (*into)[st.int64(0)] += st.value(1).toDouble();
                *all += st.value(1).toDouble();
            }
        }
        // Becomes true once some day's closing balance equals all money in less all money out.
        bool bookNetSomewhere = false;
        auto st = db.prepare(QStringLiteral("SELECT ID_KASSA, PRIHOD_OBOROT, RASHOD_OBOROT, ISHOD_OSTATOK, VHOD_OSTATOK FROM KASSA"));
        while (st.step()) {
            const qint64 id = st.int64(0);
            const double dayIn = st.value(1).toDouble(), dayOut = st.value(2).toDouble(), closing = st.value(3).toDouble();
            // A day without entries reads as 0 from the maps, so its turnovers must be 0 or empty.
            if (!near(dayIn, in[id]) || !near(dayOut, out[id]))
                problems << QStringLiteral("кассовый день %1: обороты %2 и %3, записи дают %4 и %5")
                                .arg(id).arg(dayIn, 0, 'f', 2).arg(dayOut, 0, 'f', 2).arg(in[id], 0, 'f', 2).arg(out[id], 0, 'f', 2);
            // The opening balance must be the closing one with the day's movement taken back:
            // closing 700 with 500 in and 300 out needs an opening of 500.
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

// Returns the problems found, an empty list meaning none. The logs should come from workstations
// that worked on a database filled by seed(), as the expected first tokens are those it stores.
QStringList check(Database &db, const std::vector<Log> &logs)
{
    Checker c{db, logs, {}, {}, {}};
    // Must be complete before the first chains() call, which needs the unfinished tokens of all
    // workstations: one may have changed a row that another's open action left.
    for (const Log &l : logs) {
        c.problems << l.errors;
        if (!l.unfinished.isEmpty())
            c.unfinished.insert(l.unfinished);
    }
    std::map<qint64, QString> headers;
    for (int d = 1; d <= returnSale; ++d)
        headers[d] = headerToken(d);
    // The tables draw on one common supply of unfinished tokens, so the order of the chains()
    // calls can decide which row a token excuses. returnSale is the last seeded header, hence the
    // bound of the loop above.
    c.chains(QStringLiteral("DOC_SALE"), QStringLiteral("ID_SALE"), QStringLiteral("N_NAKLAD"), headers);
    std::map<qint64, QString> sold, received;
    for (int n = 1; n <= returnSourceLines; ++n) {
        sold[n] = sourceLineToken(true, n);
        received[n] = sourceLineToken(false, n);
    }
    c.chains(QStringLiteral("TOV_SALE"), QStringLiteral("ID_TOVAR_SALE"), QStringLiteral("N_DECLAR"), sold);
    c.chains(QStringLiteral("TOV_PRIH"), QStringLiteral("ID_TOVAR_PRIHOD"), QStringLiteral("NAME_TOVAR"), received);
    // Nothing is seeded here, so every entry has to come from a logged insert or an unfinished
    // one.
    c.chains(QStringLiteral("VH_KASSA"), QStringLiteral("ID_VHOD_KASSA"), QStringLiteral("VHOD_ZA_CHTO"), {});
    // The money a return gave back is the return's entry (checked with the returns); any other
    // entry is a workstation's.
    c.chains(QStringLiteral("IS_KASSA"), QStringLiteral("ID_ISHOD_KASSA"), QStringLiteral("ISHOD_ZA_CHTO"), {},
             QStringLiteral("WHERE ID_ISHOD_KASSA NOT IN (SELECT ID_ISHOD_KASSA FROM DOC_VOZP WHERE ID_ISHOD_KASSA IS NOT NULL)"));
    std::map<qint64, QString> spis, perem;
    for (int d = 1; d <= writeOffs; ++d)
        spis[d] = writeOffToken(d);
    for (int d = 1; d <= transfers; ++d)
        perem[d] = transferToken(d);
    c.chains(QStringLiteral("DOC_SPIS"), QStringLiteral("ID_SPIS"), QStringLiteral("N_SPIS"), spis);
    c.chains(QStringLiteral("DOC_PEREM"), QStringLiteral("ID_PEREM"), QStringLiteral("N_PEREM"), perem);
    // The number columns of the returns hold the tokens seedReturns() put there, customers' and
    // suppliers' separately.
    std::map<qint64, QString> vozp, vozv;
    for (int d = 1; d <= customerReturns; ++d)
        vozp[d] = returnToken(true, d);
    for (int d = 1; d <= supplierReturns; ++d)
        vozv[d] = returnToken(false, d);
    c.chains(QStringLiteral("DOC_VOZP"), QStringLiteral("ID_VOZP"), QStringLiteral("N_VOZP"), vozp);
    c.chains(QStringLiteral("DOC_VOZV"), QStringLiteral("ID_VOZV"), QStringLiteral("N_VOZV"), vozv);
    // These four read the database and spend no unfinished tokens, so their order affects just the
    // order of the messages.
    c.stock();
    c.returns();
    c.headers();
    c.cash();
    return c.problems;
}

} // namespace varnok::testing::books
