/*
 * Makes, fills, checks and totals return documents, from a customer or to a supplier, out of the
 * sale or receipt they go back to. One set of SQL texts serves both: sideOf picks a Side and sql()
 * puts its table and column names into the text. A return starts with createReturn, takes lines
 * through addReturnLine or fillReturn, and is checked again as a whole by prepareReturnPosting.
 * What may go back is the original quantity less that of other posted returns, so drafts reserve
 * nothing. giveMoneyBack and takeMoneyBackEntry enter and remove the cash payment of a customer
 * return.
 */
#include "Returns.h"

#include "AmountInWords.h"
#include "CashDay.h"
#include "Database.h"
#include "DocumentRules.h"
#include "Kopecks.h"

#include <QLocale>
#include <cmath>

namespace varnok {

namespace {

// A return kind's tables beside those of the document it is made from.
struct Side {
    // These names are pasted into SQL as they stand, so they must be constants of the program and
    // not come from input.
    const char *docs, *docKey, *date, *number, *lines, *lineKey;
    const char *ref;        // the return line's column naming the original line (its key's name)
    const char *srcDocs, *srcDocKey, *srcDate, *srcNumber, *srcLines, *srcPrice;
    // The same column name is used in the return, in the original document and in the book of
    // partners, so it has to exist in all three.
    const char *partner, *partnerKey;
    const char *partners;   // the book of clients (suppliers): the name there is whole
    const char *srcTitle;   // «продажи», «прихода»
    const char *soldWord;   // «продано», «получено»
};
// The values follow the order in which Side declares its members; a member added in the middle of
// Side shifts the rest here and in supplier.
const Side customer{"DOC_VOZP", "ID_VOZP", "DATA_VOZP", "N_VOZP", "TOV_VOZP", "ID_TOV_VOZP", "ID_TOVAR_SALE",
                    "DOC_SALE", "ID_SALE", "DATA_SALE", "N_NAKLAD", "TOV_SALE", "PRICE", "CLIENT", "ID_CLIENT",
                    "CLIENT", "продажи", "продано"};
const Side supplier{"DOC_VOZV", "ID_VOZV", "DATA_VOZV", "N_VOZV", "TOV_VOZV", "ID_TOV_VOZV", "ID_TOVAR_PRIHOD",
                    "DOC_PRIH", "ID_PRIHOD_DOC", "DATE_PRIHOD", "N_NAKLAD_PRIHOD", "TOV_PRIH", "PRICE_TOVAR", "POSTAVSHIK",
                    "ID_POSTAVSHIK", "POSTAVS", "прихода", "получено"};

bool customerSide(const StockDocKind &k) { return k.id == StockDocKind::Id::ReturnIn; }
// Functions that go through here refuse a document kind that is no return before any SQL is built.
// Past that check there are two kinds, so what is not a customer's return is a supplier's.
const Side &sideOf(const StockDocKind &k)
{
    if (!isReturnKind(k))
        throw DataError(QStringLiteral("%1 не является возвратом").arg(k.title));
    return customerSide(k) ? customer : supplier;
}

QString u(const char *s) { return QString::fromUtf8(s); }
// The statement with the side's names put in: {docs}, {docKey}, ... as in Side.
QString sql(const Side &s, QString text)
{
    // The braces belong to the searched text, so {docs} cannot match inside {srcDocs}. A
    // placeholder missing from this list would reach the database unreplaced.
    const std::pair<const char *, const char *> names[] = {
        {"{docs}", s.docs},         {"{docKey}", s.docKey},       {"{date}", s.date},         {"{number}", s.number},
        {"{lines}", s.lines},       {"{lineKey}", s.lineKey},     {"{ref}", s.ref},           {"{srcDocs}", s.srcDocs},
        {"{srcDocKey}", s.srcDocKey}, {"{srcDate}", s.srcDate},   {"{srcNumber}", s.srcNumber}, {"{srcLines}", s.srcLines},
        {"{srcPrice}", s.srcPrice}, {"{partner}", s.partner},     {"{partnerKey}", s.partnerKey},
        {"{partners}", s.partners},
    };
    for (const auto &[from, to] : names)
        text.replace(QLatin1String(from), QLatin1String(to));
    return text;
}

// Slack for binary fractions, far below the three places shown: 0.3 sold less 0.1 returned leaves
// 0.19999999999999998, and returning 0.2 must still pass.
constexpr double tolerance = 0.0000005;

// A quantity as typed: up to three places, no trailing zeros (2,5, not 2,500).
QString figure(double v)
{
    QString s = QLocale(QLocale::Russian).toString(v, 'f', 3);
    // Zeros are cut only while a comma is there: 2.5 goes from 2,500 to 2,5, and 100 goes from
    // 100,000 to 100 and stops, keeping its own zeros.
    while (s.contains(QLatin1Char(',')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char(','))))
        s.chop(1);
    return s;
}
QString shown(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }
// Takes the first ten characters, so a time stored after the date does no harm. A NULL or
// unreadable value gives an invalid date, which callers can test for.
QDate dateOf(const QVariant &v) { return QDate::fromString(v.toString().left(10), Qt::ISODate); }

// The posted returns' quantity of the original line, this document's own lines left out.
const char *returnedElsewhere = "(SELECT COALESCE(SUM(R.KOLVO), 0) FROM {lines} R JOIN {docs} H ON H.{docKey} = R.{docKey} "
                                "WHERE R.{ref} = S.{ref} AND H.PROVEDEN = '+' AND R.{docKey} <> ?1)";

// A deleted document gets its own message here, before checkDraft is asked about it.
void checkIsDraft(Database &db, const StockDocKind &k, qint64 doc)
{
    auto st = db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1").arg(k.docTable, k.docKey));
    st.bind(1, doc);
    if (!st.step())
        throw DataError(QStringLiteral("%1: документ не найден, он был удалён").arg(k.title));
    st.reset();
    checkDraft(db, k, doc);
}

// Gives 0 when the return is not found; keys are taken to be nonzero throughout, as in
// prepareReturnPosting's test of its source.
qint64 sourceOf(Database &db, const Side &s, qint64 doc)
{
    auto st = db.prepare(sql(s, QStringLiteral("SELECT {srcDocKey} FROM {docs} WHERE {docKey} = ?1")));
    st.bind(1, doc);
    return st.step() ? st.int64(0) : 0;
}

} // namespace

bool isReturnKind(const StockDocKind &k)
{
    return k.id == StockDocKind::Id::ReturnIn || k.id == StockDocKind::Id::ReturnOut;
}

// This text and the one of defectPlace are stored in the lines' KUDA and compared by
// prepareReturnPosting. Changing either would make it refuse lines that already hold the old text.
QString toStockPlace() { return QStringLiteral("на склад"); }
QString defectPlace() { return QStringLiteral("брак"); }
QString defectReason() { return QStringLiteral("брак"); }

// The filter is read as a date if it can be, otherwise as a document number or part of a partner's
// name. An empty filter lists the latest documents, newest first.
std::vector<ReturnSource> returnSources(Database &db, const StockDocKind &k, const QString &filter, int limit)
{
    const Side &s = sideOf(k);
    const QString f = filter.trimmed();
    // Both 05.03.2024 and 5.3.2024 are taken as a date. Text that reads as a date is not tried as
    // a number or name.
    QDate day = QDate::fromString(f, QStringLiteral("dd.MM.yyyy"));
    if (!day.isValid())
        day = QDate::fromString(f, QStringLiteral("d.M.yyyy"));
    // The document keeps a copy of the name, a sales document only its first fifty letters.
    const QString name = QStringLiteral("COALESCE(NULLIF(P.{partner}, ''), D.{partner})");
    QString where;
    if (day.isValid())
        where = QStringLiteral("WHERE D.{srcDate} = ?2");
    else if (!f.isEmpty())
        where = QStringLiteral("WHERE D.{srcNumber} = ?1 OR ru_contains(%1, ?1) = 1").arg(name);
    // For sales the header's total is used; for receipts the sum is added up from the lines, and
    // is NULL when there are none.
    const QString sum = customerSide(k) ? QStringLiteral("D.DOC_SUMMA")
                                        : QStringLiteral("(SELECT SUM(L.SUMMA) FROM TOV_PRIH L WHERE L.ID_PRIHOD_DOC = D.ID_PRIHOD_DOC)");
    // The fragments are put in first and sql() runs over the finished text, so the placeholders
    // inside them are resolved too. The user's filter is bound, not pasted. A limit of zero or
    // less still asks for one row.
    auto st = db.prepare(sql(s, QStringLiteral("SELECT D.{srcDocKey}, D.{srcDate}, D.{srcNumber}, %4, %1 FROM {srcDocs} D "
                                               "LEFT JOIN {partners} P ON P.{partnerKey} = D.{partnerKey} "
                                               "%2 ORDER BY D.{srcDate} DESC, D.{srcDocKey} DESC LIMIT %3")
                                    .arg(sum, where)
                                    .arg(std::max(1, limit))
                                    .arg(name)));
    // The parameter bound must be the one the chosen WHERE contains: ?2 for a date, ?1 for text,
    // none for an empty filter.
    if (day.isValid())
        st.bind(2, day.toString(Qt::ISODate));
    else if (!f.isEmpty())
        st.bind(1, f);
    std::vector<ReturnSource> out;
    while (st.step())
        out.push_back({st.int64(0), dateOf(st.value(1)), st.value(2).toString(), st.value(3).toString(), st.value(4).toDouble()});
    return out;
}

// Creates the header alone, with the partner copied from the original document; lines are added
// later by addReturnLine or fillReturn. Returns the new document's key.
qint64 createReturn(Database &db, const StockDocKind &k, qint64 source, const QDate &date)
{
    const Side &s = sideOf(k);
    Database::Action act(db);
    auto src = db.prepare(sql(s, QStringLiteral("SELECT {partnerKey}, {partner} FROM {srcDocs} WHERE {srcDocKey} = ?1")));
    src.bind(1, source);
    if (!src.step())
        throw DataError(QStringLiteral("%1: документ %2 не найден, он был удалён").arg(k.title, u(s.srcTitle)));
    const QVariant partnerKey = src.value(0), partner = src.value(1);
    auto st = db.prepare(sql(s, QStringLiteral("INSERT INTO {docs} ({date}, {number}, {srcDocKey}, {partnerKey}, {partner}) "
                                               "VALUES (?1, ?2, ?3, ?4, ?5)")));
    st.bind(1, date.toString(Qt::ISODate));
    // The number is worked out inside the same action as the insert that uses it.
    st.bind(2, nextDocumentNumber(db, u(s.docs), u(s.number)));
    st.bind(3, source);
    st.bind(4, partnerKey);
    st.bind(5, partner);
    st.run();
    const qint64 doc = db.lastInsertRowId();
    act.commit();
    return doc;
}

// The partner's book comes first, the name copied into the return is the fallback. A return that
// is not found gives an empty string.
QString returnPartner(Database &db, const StockDocKind &k, qint64 doc)
{
    const Side &s = sideOf(k);
    auto st = db.prepare(sql(s, QStringLiteral("SELECT COALESCE(NULLIF(P.{partner}, ''), D.{partner}) FROM {docs} D "
                                               "LEFT JOIN {partners} P ON P.{partnerKey} = D.{partnerKey} WHERE D.{docKey} = ?1")));
    st.bind(1, doc);
    return st.step() ? st.value(0).toString() : QString();
}

// Lists all lines of the original document, those fully returned included, so the caller has to
// look at what is left. With 10 sold, 3 in other posted returns and 2 in this return, a line
// reports 10 and 3; the 2 are not shown.
std::vector<ReturnableLine> returnableLines(Database &db, const StockDocKind &k, qint64 doc)
{
    const Side &s = sideOf(k);
    auto st = db.prepare(sql(s, QStringLiteral("SELECT S.{ref}, S.ID_TOVAR, COALESCE(NULLIF(S.NAME_TOVAR, ''), T.NAME_TOVAR), T.SHIFR, S.KOLVO_TOVAR, %1, "
                                               "S.{srcPrice} FROM {srcLines} S LEFT JOIN TOVAR T ON T.ID_TOVAR = S.ID_TOVAR "
                                               "WHERE S.{srcDocKey} = ?2 ORDER BY S.{ref}")
                                    .arg(sql(s, u(returnedElsewhere)))));
    // ?1 stands inside the returnedElsewhere text, which expects this return's key there and the
    // original line under the alias S.
    st.bind(1, doc);
    st.bind(2, sourceOf(db, s, doc));
    std::vector<ReturnableLine> out;
    while (st.step())
        out.push_back({st.int64(0), st.int64(1), st.value(2).toString(), st.value(3).toString(), st.value(4).toDouble(),
                       st.value(5).toDouble(), st.value(6).toDouble()});
    return out;
}

// Checks one line's quantity against what is left of its original. Pass 0 as the line when it does
// not exist yet, so that no stored line is left out of the sum. Quantities in other drafts are not
// counted; prepareReturnPosting checks again at posting.
void checkReturnQuantity(Database &db, const StockDocKind &k, qint64 doc, qint64 line, qint64 sourceLine, double quantity)
{
    const Side &s = sideOf(k);
    // NaN has to be caught here, because the comparison with the cap below would be false for it
    // and let it through. Zero is allowed.
    if (!std::isfinite(quantity) || quantity < 0)
        throw DataError(QStringLiteral("%1: недопустимое количество %2").arg(k.title, figure(quantity)));
    auto st = db.prepare(sql(s, QStringLiteral("SELECT COALESCE(NULLIF(S.NAME_TOVAR, ''), T.NAME_TOVAR), COALESCE(S.KOLVO_TOVAR, 0), %1, "
                                               "(SELECT COALESCE(SUM(O.KOLVO), 0) FROM {lines} O WHERE O.{docKey} = ?1 "
                                               "AND O.{ref} = S.{ref} AND O.{lineKey} <> ?3), D.{srcNumber} "
                                               "FROM {srcLines} S LEFT JOIN {srcDocs} D ON D.{srcDocKey} = S.{srcDocKey} "
                                               "LEFT JOIN TOVAR T ON T.ID_TOVAR = S.ID_TOVAR WHERE S.{ref} = ?2")
                                    .arg(sql(s, u(returnedElsewhere)))));
    st.bind(1, doc);
    st.bind(2, sourceLine);
    st.bind(3, line);
    if (!st.step())
        throw DataError(QStringLiteral("%1: строка %2 не найдена, она была удалена").arg(k.title, u(s.srcTitle)));
    const double sold = st.value(1).toDouble(), returned = st.value(2).toDouble(), others = st.value(3).toDouble();
    // Held at zero for an original whose quantity is now below what was already returned.
    const double left = std::max(0.0, sold - returned);
    // With 10 sold, 3 returned elsewhere and 2 on other lines of this return, 7 are left: 5 passes
    // since 5 + 2 = 7, while 6 is refused and the message names 5 as the most.
    if (quantity + others > left + tolerance)
        throw DataError(QStringLiteral("%1: по строке %2 № %3 «%4» %5 %6, уже возвращено %7; вернуть можно не больше %8, "
                                       "а в документе %9")
                            .arg(k.title, u(s.srcTitle), st.value(4).toString(), st.value(0).toString(), u(s.soldWord),
                                 figure(sold), figure(returned), figure(std::max(0.0, left - others)))
                            .arg(figure(quantity)));
}

// Adds an original line to a draft return, copying its product and price, and brings the totals up
// to date. An invalid or null quantity adds the line with its quantity open.
qint64 addReturnLine(Database &db, const StockDocKind &k, qint64 doc, qint64 sourceLine, const QVariant &quantity)
{
    const Side &s = sideOf(k);
    Database::Action act(db);
    checkIsDraft(db, k, doc);
    auto there = db.prepare(sql(s, QStringLiteral("SELECT {lineKey} FROM {lines} WHERE {docKey} = ?1 AND {ref} = ?2 "
                                                  "ORDER BY {lineKey}")));
    there.bind(1, doc);
    there.bind(2, sourceLine);
    // An original line already in the return is not added twice: the key of the existing line is
    // handed back and the quantity passed in is ignored.
    if (there.step())
        return there.int64(0);
    // The insert below finds the original by its key alone, so this join is what keeps out lines
    // of some other sale or receipt.
    auto own = db.prepare(sql(s, QStringLiteral("SELECT 1 FROM {srcLines} S JOIN {docs} H ON H.{srcDocKey} = S.{srcDocKey} "
                                                "WHERE S.{ref} = ?1 AND H.{docKey} = ?2")));
    own.bind(1, sourceLine);
    own.bind(2, doc);
    if (!own.step())
        throw DataError(QStringLiteral("%1: строка не относится к документу %2, из которого сделан возврат")
                            .arg(k.title, u(s.srcTitle)));
    const bool typed = quantity.isValid() && !quantity.isNull();
    if (typed)
        checkReturnQuantity(db, k, doc, 0, sourceLine, quantity.toDouble());
    // Only the customer's lines have these columns. ?4 appears in the statement only with them,
    // which is why it is bound under the same condition below.
    const QString extra = customerSide(k) ? QStringLiteral(", COUNTRY, N_DECLAR, NDS, NALOG, KUDA") : QString();
    const QString extraFrom = customerSide(k) ? QStringLiteral(", S.COUNTRY, S.N_DECLAR, S.NDS, S.NALOG, ?4") : QString();
    // The price is the original line's, not the card's. Article and unit come from the product
    // card and stay NULL if the card is gone, as the left join still keeps the line.
    auto st = db.prepare(sql(s, QStringLiteral("INSERT INTO {lines} ({docKey}, {ref}, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, "
                                               "PRICE, KOLVO%1) SELECT ?1, S.{ref}, S.ID_TOVAR, COALESCE(NULLIF(S.NAME_TOVAR, ''), T.NAME_TOVAR), T.SHIFR, "
                                               "T.ED_IZM, S.{srcPrice}, ?3%2 FROM {srcLines} S LEFT JOIN TOVAR T ON "
                                               "T.ID_TOVAR = S.ID_TOVAR WHERE S.{ref} = ?2")
                                    .arg(extra, extraFrom)));
    st.bind(1, doc);
    st.bind(2, sourceLine);
    st.bind(3, typed ? QVariant(quantity.toDouble()) : QVariant());
    if (customerSide(k))
        st.bind(4, toStockPlace());
    st.run();
    // Read before recomputeReturn, which runs further statements on the same connection.
    const qint64 id = db.lastInsertRowId();
    recomputeReturn(db, k, doc);
    act.commit();
    return id;
}

// Puts all that can still be returned into the draft and gives the number of lines added or
// completed. The whole filling is one action, and an error on any line ends it before the commit.
int fillReturn(Database &db, const StockDocKind &k, qint64 doc)
{
    const Side &s = sideOf(k);
    Database::Action act(db);
    checkIsDraft(db, k, doc);
    int added = 0;
    // The list is complete before the loop starts, so the writes below do not disturb a query
    // still being read.
    for (const ReturnableLine &l : returnableLines(db, k, doc)) {
        if (l.left() <= tolerance)
            continue;
        // A line taken before without its quantity gets what is left as well; one typed stays.
        auto there = db.prepare(sql(s, QStringLiteral("SELECT {lineKey}, KOLVO FROM {lines} WHERE {docKey} = ?1 AND {ref} = ?2 "
                                                      "ORDER BY {lineKey}")));
        there.bind(1, doc);
        there.bind(2, l.line);
        if (there.step()) {
            if (!there.value(1).isNull())
                continue;
            const qint64 line = there.int64(0);
            // The draft may hold a second line of the same original, which returnableLines does
            // not deduct; this check counts it and refuses an excess.
            checkReturnQuantity(db, k, doc, line, l.line, l.left());
            auto set = db.prepare(sql(s, QStringLiteral("UPDATE {lines} SET KOLVO = ?1 WHERE {lineKey} = ?2")));
            set.bind(1, l.left());
            set.bind(2, line);
            set.run();
            recomputeReturn(db, k, doc);
            ++added;
            continue;
        }
        addReturnLine(db, k, doc, l.line, l.left());
        ++added;
    }
    act.commit();
    return added;
}

// Works out a line's sums without touching the database. A customer's return follows the rule of a
// sale line with its taxes; a supplier's return fills the first sum only and leaves the other
// three empty.
ReturnLineSums returnLineSums(const StockDocKind &k, const QVariant &quantity, const QVariant &price, const QVariant &nds,
                              const QVariant &nalog)
{
    if (customerSide(k)) {
        const SaleLineSums s = computeSaleLine(quantity, price, nds, nalog);
        return {s.summa, s.summaNds, s.summaNalog, s.allSumma};
    }
    // A line without quantity or price has no sum at all rather than zero, so the SUM in
    // recomputeReturn passes over it.
    const bool none = !quantity.isValid() || quantity.isNull() || !price.isValid() || price.isNull();
    // A supplier return is a warehouse document: its lines' sums by the warehouse rule.
    return {none ? QVariant() : QVariant(lineSum(quantity.toDouble(), price.toDouble())), {}, {}, {}};
}

// Stores the sums of all lines first, then reads them back to total the header, so the two agree.
// To be called after any change of a line's quantity or price.
void recomputeReturn(Database &db, const StockDocKind &k, qint64 doc)
{
    const Side &s = sideOf(k);
    const bool customerReturn = customerSide(k);
    Database::Action act(db);
    struct Line {
        qint64 id;
        ReturnLineSums sums;
    };
    // The lines are collected and the query closed at the end of the block before the same table
    // is updated.
    std::vector<Line> lines;
    {
        // The two NULLs keep the column positions alike, so one loop reads both kinds of return.
        auto st = db.prepare(sql(s, customerReturn ? QStringLiteral("SELECT {lineKey}, KOLVO, PRICE, NDS, NALOG FROM {lines} "
                                                                    "WHERE {docKey} = ?1 ORDER BY {lineKey}")
                                                   : QStringLiteral("SELECT {lineKey}, KOLVO, PRICE, NULL, NULL FROM {lines} "
                                                                    "WHERE {docKey} = ?1 ORDER BY {lineKey}")));
        st.bind(1, doc);
        while (st.step())
            lines.push_back({st.int64(0), returnLineSums(k, st.value(1), st.value(2), st.value(3), st.value(4))});
    }
    // The line's key is ?5 in both texts, so its binding is shared; ?2 to ?4 exist for a
    // customer's return only.
    auto up = db.prepare(sql(s, customerReturn ? QStringLiteral("UPDATE {lines} SET SUMMA = ?1, SUMMA_NDS = ?2, SUMMA_NALOG = ?3, "
                                                                "ALL_SUMMA = ?4 WHERE {lineKey} = ?5")
                                               : QStringLiteral("UPDATE {lines} SET SUMMA = ?1 WHERE {lineKey} = ?5")));
    for (const Line &l : lines) {
        up.bind(1, l.sums.summa);
        if (customerReturn) {
            up.bind(2, l.sums.summaNds);
            up.bind(3, l.sums.summaNalog);
            up.bind(4, l.sums.allSumma);
        }
        up.bind(5, l.id);
        up.run();
        // The statement is prepared once and must be reset before it takes the next line's values.
        up.reset();
    }
    // The header's totals as the sales document's: the sums of the lines, the total in words.
    auto sum = db.prepare(sql(s, QStringLiteral("SELECT SUM(SUMMA), %1 FROM {lines} WHERE {docKey} = ?1")
                                     .arg(customerReturn ? QStringLiteral("SUM(SUMMA_NDS), SUM(SUMMA_NALOG), SUM(ALL_SUMMA)")
                                                         : QStringLiteral("NULL, NULL, NULL"))));
    sum.bind(1, doc);
    // An aggregate without GROUP BY gives one row even for a return with no lines; its sums are
    // then NULL.
    sum.step();
    QVariant total = sum.value(0);
    // Large finite sums can still add up to infinity, so the total is tested before the header is
    // written.
    if (!total.isNull() && !std::isfinite(total.toDouble()))
        throw DataError(QStringLiteral("Итог документа не может быть вычислен: слишком большие суммы"));
    // The supplier return's lines are whole kopecks: so is their total, not a sum of doubles.
    if (!customerReturn && !total.isNull())
        if (const Kopecks k = roundToKopecks(total.toDouble()); k.exact)
            total = double(k.total) / 100;
    // A return with no sums stores a NULL total, but its text is that of zero.
    const QString words = AmountInWords(total.isNull() ? 0.0 : total.toDouble());
    auto head = db.prepare(sql(s, customerReturn ? QStringLiteral("UPDATE {docs} SET DOC_SUMMA = ?1, DOC_NDS = ?2, DOC_NALOG = ?3, "
                                                                  "DOC_ALL_SUMMA = ?4, SUMMA_STRING = ?5 WHERE {docKey} = ?6")
                                                 : QStringLiteral("UPDATE {docs} SET DOC_SUMMA = ?1, SUMMA_STRING = ?5 "
                                                                  "WHERE {docKey} = ?6")));
    head.bind(1, total);
    if (customerReturn) {
        head.bind(2, sum.value(1));
        head.bind(3, sum.value(2));
        head.bind(4, sum.value(3));
    }
    head.bind(5, words);
    head.bind(6, doc);
    head.run();
    act.commit();
}

// The last checks before posting, ending with fresh totals. No action is opened here: the caller
// must have one open and post within it, or the hold on the original lines would not last until
// the posting.
void prepareReturnPosting(Database &db, const StockDocKind &k, qint64 doc, const QDate &date, qint64 source)
{
    const Side &s = sideOf(k);
    if (!source)
        throw DataError(QStringLiteral("%1: не указан документ %2, из которого сделан возврат").arg(k.title, u(s.srcTitle)));
    auto src = db.prepare(sql(s, QStringLiteral("SELECT {srcDate}, {srcNumber} FROM {srcDocs} WHERE {srcDocKey} = ?1")));
    src.bind(1, source);
    if (!src.step())
        throw DataError(QStringLiteral("%1: документ %2 не найден, он был удалён").arg(k.title, u(s.srcTitle)));
    const QDate srcDate = dateOf(src.value(0));
    const QString srcNumber = src.value(1).toString();
    // A return on the day of the original is allowed. An original without a readable date skips
    // the comparison.
    if (srcDate.isValid() && date < srcDate)
        throw DataError(QStringLiteral("%1: дата возврата %2 раньше даты документа %3 № %4 (%5)")
                            .arg(k.title, shown(date), u(s.srcTitle), srcNumber, shown(srcDate)));
    // Each line must still match the given source by original line, document and product. This
    // catches lines left over when the source was changed or its lines were edited after the
    // return was filled.
    auto foreign = db.prepare(sql(s, QStringLiteral("SELECT L.NAME_TOVAR FROM {lines} L WHERE L.{docKey} = ?1 AND NOT EXISTS "
                                                    "(SELECT 1 FROM {srcLines} S WHERE S.{ref} = L.{ref} AND "
                                                    "S.{srcDocKey} = ?2 AND S.ID_TOVAR = L.ID_TOVAR) ORDER BY L.{lineKey}")));
    foreign.bind(1, doc);
    foreign.bind(2, source);
    if (foreign.step())
        throw DataError(QStringLiteral("%1: строка «%2» не взята из документа %3 № %4; уберите её из возврата")
                            .arg(k.title, foreign.value(0).toString(), u(s.srcTitle), srcNumber));
    // Only a customer's return says where the goods go. An empty KUDA passes; any other text but
    // the two known places is refused.
    if (customerSide(k)) {
        auto place = db.prepare(QStringLiteral("SELECT NAME_TOVAR, KUDA FROM TOV_VOZP WHERE ID_VOZP = ?1 AND KUDA IS NOT NULL "
                                               "AND KUDA <> '' AND KUDA <> ?2 AND KUDA <> ?3 ORDER BY ID_TOV_VOZP"));
        place.bind(1, doc);
        place.bind(2, toStockPlace());
        place.bind(3, defectPlace());
        if (place.step())
            throw DataError(QStringLiteral("%1: у товара «%2» указано «%3»; товар возвращается «%4» или в «%5»")
                                .arg(k.title, place.value(0).toString(), place.value(1).toString(), toStockPlace(), defectPlace()));
    }
    // The original lines are held until the action ends: a return of the same line posted from
    // another workstation meanwhile waits here, and the cap below counts it once it is in.
    auto hold = db.prepare(db.lockingSelect(sql(s, QStringLiteral("SELECT S.{ref} FROM {srcLines} S WHERE S.{ref} IN "
                                                                  "(SELECT L.{ref} FROM {lines} L WHERE L.{docKey} = ?1) "
                                                                  "ORDER BY S.{ref}"))));
    hold.bind(1, doc);
    // Reading to the end makes the hold cover all the rows, not just the first. The fixed order by
    // key lets two postings sharing lines take them in the same sequence, so they do not block
    // each other crosswise.
    while (hold.step()) {
    }
    // Unlike checkReturnQuantity this adds up all lines of the return per original. With 10 sold
    // and 4 returned elsewhere, lines of 4 and 3 make 7, over the 6 left, and are refused. Lines
    // without a quantity do not count in the sum.
    auto cap = db.prepare(sql(s, QStringLiteral("SELECT S.{ref}, MAX(L.NAME_TOVAR), COALESCE(MAX(S.KOLVO_TOVAR), 0), %1, "
                                                "SUM(L.KOLVO) FROM {lines} L JOIN {srcLines} S ON S.{ref} = L.{ref} "
                                                "WHERE L.{docKey} = ?1 GROUP BY S.{ref} ORDER BY S.{ref}")
                                     .arg(sql(s, u(returnedElsewhere)))));
    cap.bind(1, doc);
    while (cap.step()) {
        const double sold = cap.value(2).toDouble(), returned = cap.value(3).toDouble(), q = cap.value(4).toDouble();
        const double left = std::max(0.0, sold - returned);
        if (q > left + tolerance)
            throw DataError(QStringLiteral("%1: по строке %2 № %3 «%4» %5 %6, уже возвращено %7; вернуть можно не больше %8, "
                                           "а в документе %9")
                                .arg(k.title, u(s.srcTitle), srcNumber, cap.value(1).toString(), u(s.soldWord), figure(sold),
                                     figure(returned), figure(left))
                                .arg(figure(q)));
    }
    // The stored sums may be older than the last edit of the lines, and giveMoneyBack pays out the
    // header's total.
    recomputeReturn(db, k, doc);
}

// Enters the cash payment for a customer's return marked with "+" in VOZVRAT_DENEG; without the
// mark it does nothing. It reads the stored total, so prepareReturnPosting has to run first.
void giveMoneyBack(Database &db, qint64 doc, const QDate &date)
{
    auto st = db.prepare(QStringLiteral("SELECT R.VOZVRAT_DENEG, R.DOC_SUMMA, R.CLIENT, R.N_VOZP, S.N_NAKLAD, S.DATA_SALE "
                                        "FROM DOC_VOZP R LEFT JOIN DOC_SALE S ON S.ID_SALE = R.ID_SALE WHERE R.ID_VOZP = ?1"));
    st.bind(1, doc);
    if (!st.step() || st.value(0).toString() != QLatin1String("+"))
        return;
    // The payment is made in whole kopecks. An amount that cannot be expressed so is refused,
    // while one of zero or less simply makes no entry.
    const Kopecks amount = roundToKopecks(st.value(1).toDouble());
    if (!amount.exact)
        throw DataError(QStringLiteral("Возврат от покупателя: сумма возврата не может быть выдана из кассы"));
    if (amount.total <= 0)
        return;
    const qint64 kassa = cashDayOf(db, date, true);
    QString why = QStringLiteral("Возврат товара по документу № %1 от %2").arg(st.value(3).toString(), shown(date));
    // The sale is mentioned only when it was found and has a number.
    if (!st.value(4).isNull())
        why += QStringLiteral(" (продажа № %1 от %2)").arg(st.value(4).toString(), shown(dateOf(st.value(5))));
    auto add = db.prepare(QStringLiteral("INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) VALUES (?1, ?2, ?3, ?4)"));
    add.bind(1, kassa);
    // The name is cut to 50 characters and the reason below to 150 before they are stored.
    add.bind(2, st.value(2).toString().left(50));
    add.bind(3, why.left(150));
    add.bind(4, double(amount.total) / 100.0);
    add.run();
    // Kept before recomputeCashDay runs its own statements, as the mark on the return needs this
    // entry's key.
    const qint64 entry = db.lastInsertRowId();
    recomputeCashDay(db, kassa);
    // Both keys are kept on the return so that takeMoneyBackEntry can later be told which entry to
    // delete and which cash day to total again.
    auto mark = db.prepare(QStringLiteral("UPDATE DOC_VOZP SET ID_KASSA = ?1, ID_ISHOD_KASSA = ?2 WHERE ID_VOZP = ?3"));
    mark.bind(1, kassa);
    mark.bind(2, entry);
    mark.bind(3, doc);
    mark.run();
}

// Undoes giveMoneyBack. The caller must read both keys from the return beforehand, since they are
// cleared here first; a key of 0 skips its step.
void takeMoneyBackEntry(Database &db, qint64 doc, qint64 kassa, qint64 entry)
{
    // The entry is the return's while the return points at it: the mark goes first, then the entry.
    auto clear = db.prepare(QStringLiteral("UPDATE DOC_VOZP SET ID_KASSA = NULL, ID_ISHOD_KASSA = NULL WHERE ID_VOZP = ?1"));
    clear.bind(1, doc);
    clear.run();
    if (entry) {
        auto del = db.prepare(QStringLiteral("DELETE FROM IS_KASSA WHERE ID_ISHOD_KASSA = ?1"));
        del.bind(1, entry);
        del.run();
    }
    // Totalled after the entry is deleted, so that the day no longer includes it. A cash day that
    // has itself been deleted is passed over.
    if (kassa) {
        auto day = db.prepare(QStringLiteral("SELECT 1 FROM KASSA WHERE ID_KASSA = ?1"));
        day.bind(1, kassa);
        if (day.step())
            recomputeCashDay(db, kassa);
    }
}

} // namespace varnok
