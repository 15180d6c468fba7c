/*
 * Describes five kinds of warehouse document as data and posts, cancels, deletes and fills them
 * with SQL built from that data. A kind names its tables and its moves, which are signed quantity
 * expressions over the document's lines. Posting locks the header, checks the date and lines, runs
 * the kind's own preparation, inserts ledger rows into DVIG_TOV for each move, adds them to
 * TOVAR.OSTATOK and sets PROVEDEN to '+'. Cancelling subtracts those same ledger rows from the
 * stock before deleting them. Book quantities and the limits on outgoing goods are also summed
 * from DVIG_TOV, so a change in how its rows are written affects both.
 */
#include "StockDocuments.h"

#include "Database.h"
#include "Kopecks.h"
#include "Returns.h"
#include "RunAction.h"
#include "StockSchema.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace varnok {

namespace {

// The largest quantity a line may carry: far beyond any warehouse, well inside a double's
// exact whole numbers.
constexpr double maxQuantity = 1e9;

StockDocKind makeStocktaking()
{
    StockDocKind k{StockDocKind::Id::Stocktaking, QStringLiteral("inv"), QStringLiteral("Инвентаризация"),
                   QStringLiteral("DOC_INV"), QStringLiteral("ID_INV"), QStringLiteral("DATA_INV"),
                   QStringLiteral("N_INV"), QStringLiteral("TOV_INV"), QStringLiteral("ID_TOV_INV"),
                   QStringLiteral("KOLVO_FAKT"), {}, false, {}, {}};
    // The move is the signed difference: 8 counted against a book quantity of 10 writes -2. When
    // the two agree the result is 0 and postOnce writes no ledger row for the line.
    k.moves = {{QString(stockkind::count), QStringLiteral("ID_TOVAR"), QStringLiteral("L.KOLVO_FAKT - L.KOLVO_UCH")}};
    k.journalColumns = {{QStringLiteral("NAME_SKLAD"), QStringLiteral("Склад")},
                        {QStringLiteral("MOL"), QStringLiteral("Материально ответственное лицо")}};
    k.sumSql = QStringLiteral("SUM(L.SUMMA_RAZN)");
    return k;
}

StockDocKind makeWriteOff()
{
    StockDocKind k{StockDocKind::Id::WriteOff, QStringLiteral("spis"), QStringLiteral("Списание"),
                   QStringLiteral("DOC_SPIS"), QStringLiteral("ID_SPIS"), QStringLiteral("DATA_SPIS"),
                   QStringLiteral("N_SPIS"), QStringLiteral("TOV_SPIS"), QStringLiteral("ID_TOV_SPIS"),
                   QStringLiteral("KOLVO"), {}, true, {}, {}};
    // The sign belongs to the expression: a line of 3 enters the ledger as -3. checkCap negates it
    // again to get the amount taken out.
    k.moves = {{QString(stockkind::writeOff), QStringLiteral("ID_TOVAR"), QStringLiteral("-L.KOLVO")}};
    k.journalColumns = {{QStringLiteral("NAME_SKLAD"), QStringLiteral("Склад")}};
    k.sumSql = QStringLiteral("SUM(L.SUMMA)");
    return k;
}

StockDocKind makeTransfer()
{
    StockDocKind k{StockDocKind::Id::Transfer, QStringLiteral("perem"), QStringLiteral("Перемещение"),
                   QStringLiteral("DOC_PEREM"), QStringLiteral("ID_PEREM"), QStringLiteral("DATA_PEREM"),
                   QStringLiteral("N_PEREM"), QStringLiteral("TOV_PEREM"), QStringLiteral("ID_TOV_PEREM"),
                   QStringLiteral("KOLVO"), {}, true, {}, {}};
    // The outgoing move must stay first, because checkCap takes moves.front() for what leaves the
    // stock. The second move reads ID_TOVAR_TO, which resolveReceivingGoods has to fill before the
    // ledger rows are inserted.
    k.moves = {{QString(stockkind::transferOut), QStringLiteral("ID_TOVAR"), QStringLiteral("-L.KOLVO")},
               {QString(stockkind::transferIn), QStringLiteral("ID_TOVAR_TO"), QStringLiteral("L.KOLVO")}};
    k.journalColumns = {{QStringLiteral("NAME_SKLAD"), QStringLiteral("Со склада")},
                        {QStringLiteral("NAME_SKLAD_TO"), QStringLiteral("На склад")}};
    k.sumSql = QStringLiteral("SUM(L.SUMMA)");
    return k;
}

// A return line's quantity in the whole units the sales and receipt lines move the stock by
// (half to even). SQLite's form; on the server CAST already rounds to even, so it gives the same.
QString returnUnits() { return wholeUnitsSql(QStringLiteral("L.KOLVO"), false); }

StockDocKind makeReturnIn()
{
    StockDocKind k{StockDocKind::Id::ReturnIn, QStringLiteral("vozp"), QStringLiteral("Возврат от покупателя"),
                   QStringLiteral("DOC_VOZP"), QStringLiteral("ID_VOZP"), QStringLiteral("DATA_VOZP"),
                   QStringLiteral("N_VOZP"), QStringLiteral("TOV_VOZP"), QStringLiteral("ID_TOV_VOZP"),
                   QStringLiteral("KOLVO"), {}, false, {}, {}};
    // A defective line comes back and is written off by the same posting: the stock does not rise.
    // The goods move in the whole units their sales line moved, so a full return undoes the sale.
    const QString units = returnUnits();
    // Both moves use the same rounded units so that a defective line cancels out exactly: 3 pieces
    // give +3 and -3. For another destination the second expression is 0, and postOnce leaves that
    // row out.
    k.moves = {{QString(stockkind::returnIn), QStringLiteral("ID_TOVAR"), units},
               {QString(stockkind::returnDefect), QStringLiteral("ID_TOVAR"),
                QStringLiteral("CASE WHEN L.KUDA = '%1' THEN -%2 ELSE 0 END").arg(defectPlace(), units)}};
    k.journalColumns = {{QStringLiteral("PARTNER"), QStringLiteral("Покупатель")},
                        {QStringLiteral("SOURCE_N"), QStringLiteral("Продажа №")},
                        {QStringLiteral("SOURCE_DATE"), QStringLiteral("Дата продажи")}};
    k.sumSql = QStringLiteral("SUM(L.SUMMA)");
    return k;
}

StockDocKind makeReturnOut()
{
    StockDocKind k{StockDocKind::Id::ReturnOut, QStringLiteral("vozv"), QStringLiteral("Возврат поставщику"),
                   QStringLiteral("DOC_VOZV"), QStringLiteral("ID_VOZV"), QStringLiteral("DATA_VOZV"),
                   QStringLiteral("N_VOZV"), QStringLiteral("TOV_VOZV"), QStringLiteral("ID_TOV_VOZV"),
                   QStringLiteral("KOLVO"), {}, true, {}, {}};
    // As the receipt line brought them in: whole units.
    k.moves = {{QString(stockkind::returnOut), QStringLiteral("ID_TOVAR"), QStringLiteral("-") + returnUnits()}};
    k.journalColumns = {{QStringLiteral("PARTNER"), QStringLiteral("Поставщик")},
                        {QStringLiteral("SOURCE_N"), QStringLiteral("Приход №")},
                        {QStringLiteral("SOURCE_DATE"), QStringLiteral("Дата прихода")}};
    k.sumSql = QStringLiteral("SUM(L.SUMMA)");
    return k;
}

// The titles of the warehouse kinds are neuter nouns, the returns' masculine.
QString postedWord(const StockDocKind &k) { return isReturnKind(k) ? QStringLiteral("проведён") : QStringLiteral("проведено"); }

// A quantity as typed: up to three places, no trailing zeros (2,5, not 2,500).
QString figure(double v)
{
    QString s = QLocale(QLocale::Russian).toString(v, 'f', 3);
    // Zeros are cut only while a comma is still there, so 10,000 becomes 10 and does not go on to
    // lose the zero of the ten.
    while (s.contains(QLatin1Char(',')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char(','))))
        s.chop(1);
    return s;
}
QString shown(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

// What lockHeader read of a document, in one shape for all kinds; fields a kind has no column for
// come out as 0, empty or their default. bookQuantity also fills one by hand, with just the date
// and time, to reuse countMoment.
struct Header {
    bool posted = false;
    QDate date;
    QString time;
    qint64 sklad = 0, skladTo = 0, kategTo = 0;
    // Set from the header for a stocktaking only; when false, fillStocktaking takes just the
    // groups whose SEL is 'Y'.
    bool allGroups = true;
    // A return: the document it is made from, whether money goes back, the cash entry posted.
    qint64 source = 0, kassa = 0, cashEntry = 0;
    bool moneyBack = false;
};

// The header, held against other workstations until the action ends.
Header lockHeader(Database &db, const StockDocKind &k, qint64 doc)
{
    QString extra;
    // Each case adds exactly four columns, with literals standing in for what the kind lacks, so
    // that positions 2 to 5 below exist for every kind. A new column must keep that count and its
    // place in the order.
    switch (k.id) {
    case StockDocKind::Id::Stocktaking: extra = QStringLiteral(", TIME_INV, ID_SKLAD, VSE_GROUP, 0"); break;
    case StockDocKind::Id::WriteOff: extra = QStringLiteral(", '', ID_SKLAD, '', 0"); break;
    case StockDocKind::Id::Transfer: extra = QStringLiteral(", '', ID_SKLAD, ID_SKLAD_TO, ID_KATEG_TO"); break;
    case StockDocKind::Id::ReturnIn: extra = QStringLiteral(", VOZVRAT_DENEG, ID_SALE, ID_KASSA, ID_ISHOD_KASSA"); break;
    case StockDocKind::Id::ReturnOut: extra = QStringLiteral(", '', ID_PRIHOD_DOC, 0, 0"); break;
    }
    auto st = db.prepare(db.lockingSelect(
        QStringLiteral("SELECT PROVEDEN, %1%2 FROM %3 WHERE %4 = ?1").arg(k.dateField, extra, k.docTable, k.docKey)));
    st.bind(1, doc);
    if (!st.step())
        throw DataError(QStringLiteral("%1: документ не найден, он был удалён").arg(k.title));
    Header h;
    // Only '+' means posted. setPosted writes NULL for a draft, which reads here as an empty
    // string and so as not posted.
    h.posted = st.value(0).toString() == QLatin1String("+");
    // Just the first ten characters are parsed, so a time stored after the date does no harm. A
    // missing or unreadable date becomes an invalid QDate, which checkDate refuses later.
    h.date = QDate::fromString(st.value(1).toString().left(10), Qt::ISODate);
    // For returns the same positions hold other things: the money flag, the source document, the
    // till and the cash entry. Hence the early return before the warehouse fields are read.
    if (isReturnKind(k)) {
        h.moneyBack = st.value(2).toString() == QLatin1String("+");
        h.source = st.value(3).toLongLong();
        h.kassa = st.value(4).toLongLong();
        h.cashEntry = st.value(5).toLongLong();
        return h;
    }
    h.time = st.value(2).toString();
    h.sklad = st.value(3).toLongLong();
    // Position 4 is a flag for a stocktaking and the receiving warehouse for the rest. Anything
    // but '-', a NULL included, means all groups; the empty literal of a write-off turns into
    // warehouse 0.
    if (k.id == StockDocKind::Id::Stocktaking)
        h.allGroups = st.value(4).toString() != QLatin1String("-");
    else
        h.skladTo = st.value(4).toLongLong();
    h.kategTo = st.value(5).toLongLong();
    return h;
}

// Compares the state the caller last saw with the one read under the lock. An empty optional skips
// the comparison.
void checkSeen(const Header &h, std::optional<bool> seenPosted)
{
    if (seenPosted && *seenPosted != h.posted)
        throw DataError(QStringLiteral("Запись изменена другим пользователем"));
}

// The moment a stocktaking counts as of: its time, the end of its day without one.
QString countMoment(const Header &h)
{
    // The seconds :59 take in the whole stated minute: 09:30 becomes the date followed by
    // 09:30:59. Text not shaped like two digits, a colon and two digits is treated as no time and
    // gives 23:59:59.
    QString t = h.time.trimmed();
    if (!QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(t).hasMatch())
        t = QStringLiteral("23:59");
    return h.date.toString(Qt::ISODate) + QLatin1Char(' ') + t + QStringLiteral(":59");
}

// Book quantity of product %1 as of date ?1 and moment ?2. The pair is compared date first: a row
// dated the day before counts whatever its stamp, while a row of the same date counts only if
// stamped no later than the moment. COALESCE makes a product without rows 0 instead of NULL.
const QString asOfSql = QStringLiteral("COALESCE((SELECT SUM(R.KOLVO) FROM DVIG_TOV R WHERE R.ID_TOVAR = %1 AND "
                                       "(R.DATA_DVIG, R.STAMP) <= (?1, ?2)), 0)");
// The product's ledger total with no limit in time. It has no ?1 or ?2, which is why rereadBook
// binds those for the other text only.
const QString totalSql = QStringLiteral("COALESCE((SELECT SUM(R.KOLVO) FROM DVIG_TOV R WHERE R.ID_TOVAR = %1), 0)");

// Has to pass before the date is used in SQL: an invalid QDate formats as an empty string, and the
// ledger comparisons would then run against that.
void checkDate(const StockDocKind &k, const Header &h)
{
    if (!h.date.isValid())
        throw DataError(QStringLiteral("%1: не указана дата документа").arg(k.title));
    if (!stockDateInRange(h.date))
        throw DataError(QStringLiteral("%1: дата %2 вне допустимого периода (с 01.01.1950 по 31.12.2049)")
                            .arg(k.title, shown(h.date)));
}

// Three checks in turn: the document has lines, their products still exist, and their quantities
// are entered and within range. Where several lines fail, the one with the lowest line key is
// named.
void checkLines(Database &db, const StockDocKind &k, qint64 doc)
{
    auto count = db.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?1").arg(k.lineTable, k.docKey));
    count.bind(1, doc);
    count.step();
    if (count.int64(0) == 0)
        throw DataError(QStringLiteral("%1: в документе нет строк").arg(k.title));
    auto gone = db.prepare(QStringLiteral("SELECT L.NAME_TOVAR FROM %1 L WHERE L.%2 = ?1 AND NOT EXISTS "
                                          "(SELECT 1 FROM TOVAR T WHERE T.ID_TOVAR = L.ID_TOVAR) ORDER BY L.%3")
                               .arg(k.lineTable, k.docKey, k.lineKey));
    gone.bind(1, doc);
    if (gone.step())
        throw DataError(QStringLiteral("%1: товар «%2» удалён из справочника; уберите его строку из документа")
                            .arg(k.title, gone.value(0).toString()));
    // NULL and 0 are different answers: NULL means nothing was typed and is refused, 0 is
    // accepted. For a stocktaking 0 says that none were found; in the other kinds such a line
    // simply moves nothing.
    auto bad = db.prepare(QStringLiteral("SELECT L.NAME_TOVAR, L.%1 FROM %2 L WHERE L.%3 = ?1 AND (L.%1 IS NULL "
                                         "OR L.%1 < 0 OR L.%1 > ?2) ORDER BY L.%4")
                              .arg(k.quantityField, k.lineTable, k.docKey, k.lineKey));
    bad.bind(1, doc);
    bad.bind(2, maxQuantity);
    if (bad.step()) {
        const QString name = bad.value(0).toString();
        if (bad.value(1).isNull())
            throw DataError(k.id == StockDocKind::Id::Stocktaking
                                ? QStringLiteral("%1: не введено фактическое количество товара «%2» (для товара, "
                                                 "которого нет, введите 0)")
                                      .arg(k.title, name)
                                : QStringLiteral("%1: не введено количество товара «%2»").arg(k.title, name));
        throw DataError(QStringLiteral("%1: недопустимое количество товара «%2»: %3 (допустимо от 0 до %4)")
                            .arg(k.title, name, figure(bad.value(1).toDouble()), figure(maxQuantity)));
    }
}

// Write-offs and transfers take out no more than each product has at the end of the date.
void checkCap(Database &db, const StockDocKind &k, qint64 doc, const Header &h)
{
    // What the posting takes out (its first move, negated) against what is on hand; the
    // message names the quantity as typed.
    auto st = db.prepare(QStringLiteral("SELECT NAME_TOVAR, Q, H FROM (SELECT L.ID_TOVAR, MAX(L.NAME_TOVAR) AS NAME_TOVAR, "
                                        "SUM(L.%1) AS Q, SUM(-(%4)) AS M, COALESCE((SELECT SUM(R.KOLVO) FROM DVIG_TOV R WHERE "
                                        "R.ID_TOVAR = L.ID_TOVAR AND R.DATA_DVIG <= ?2), 0) AS H FROM %2 L WHERE L.%3 = ?1 "
                                        "GROUP BY L.ID_TOVAR) AS C WHERE M > H + 0.0000005 ORDER BY NAME_TOVAR")
                             .arg(k.quantityField, k.lineTable, k.docKey, k.moves.front().quantity));
    // Lines are summed by product before the comparison: with 10 on hand, two lines of 6 are
    // refused as 12, though either would fit alone. The margin of 0.0000005 keeps rounding in sums
    // of fractional quantities from refusing a document that takes out exactly what is there.
    st.bind(1, doc);
    st.bind(2, h.date.toString(Qt::ISODate));
    if (st.step())
        throw DataError(QStringLiteral("%1: товара «%2» на %3 в наличии %4, а в документе %5")
                            .arg(k.title, st.value(0).toString(), shown(h.date), figure(st.value(2).toDouble()),
                                 figure(st.value(1).toDouble())));
}

// The goods of a stocktaking that moved after its moment, or whose book quantity as of it is
// no longer what the line holds (a document dated back was entered since the fill).
QStringList movedAfterCount(Database &db, qint64 doc, const QString &date, const QString &moment)
{
    // The first condition finds ledger rows later than the moment, the second a book quantity that
    // differs from the ledger as of the moment. The text from asOfSql shares ?1 and ?2 with the
    // outer query, so the document has to be ?3. An unset KOLVO_UCH is compared as 0.
    auto st = db.prepare(QStringLiteral("SELECT L.NAME_TOVAR FROM TOV_INV L WHERE L.ID_INV = ?3 AND (EXISTS (SELECT 1 "
                                        "FROM DVIG_TOV R WHERE R.ID_TOVAR = L.ID_TOVAR AND (R.DATA_DVIG, R.STAMP) > (?1, ?2)) "
                                        "OR abs(COALESCE(L.KOLVO_UCH, 0) - %1) > 0.0000005) ORDER BY L.ID_TOV_INV")
                             .arg(asOfSql.arg(QStringLiteral("L.ID_TOVAR"))));
    st.bind(1, date);
    st.bind(2, moment);
    st.bind(3, doc);
    QStringList out;
    while (st.step())
        out << st.value(0).toString();
    return out;
}

// A transfer line's receiving product: the one picked, else the one with the same code in the
// destination warehouse, else a new one made there like the sending one.
void resolveReceivingGoods(Database &db, qint64 doc, const Header &h)
{
    struct Line {
        qint64 id, idTovar, to;
        QString name, shifr, group;
    };
    // The lines are read in full first, and the block ends the reading statement before the loop
    // below updates the same table.
    std::vector<Line> lines;
    {
        // The inner join to TOVAR drops no line, because checkLines has already refused lines
        // whose product is gone. The group is joined with LEFT JOIN so that a product without one
        // still reaches the warehouse check.
        auto st = db.prepare(QStringLiteral("SELECT L.ID_TOV_PEREM, L.ID_TOVAR, L.ID_TOVAR_TO, L.NAME_TOVAR, T.SHIFR, "
                                            "G.NAME_KATEG, G.ID_SKLAD FROM TOV_PEREM L JOIN TOVAR T ON T.ID_TOVAR = L.ID_TOVAR "
                                            "LEFT JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG WHERE L.ID_PEREM = ?1 "
                                            "ORDER BY L.ID_TOV_PEREM"));
        st.bind(1, doc);
        while (st.step()) {
            // The warehouse of a product is that of its group. A missing group reads as 0, which
            // does not match a sending warehouse that is set, so the line is refused.
            if (st.value(6).toLongLong() != h.sklad)
                throw DataError(QStringLiteral("Перемещение: товар «%1» не относится к складу-отправителю")
                                    .arg(st.value(3).toString()));
            lines.push_back({st.int64(0), st.int64(1), st.value(2).toLongLong(), st.value(3).toString(),
                             st.value(4).toString().trimmed(), st.value(5).toString()});
        }
    }
    // Two transfers into one warehouse at once must not both make the same receiving product.
    db.lockRow(QStringLiteral("SKLAD"), h.skladTo);
    auto inDestination = db.prepare(QStringLiteral("SELECT 1 FROM TOVAR T JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG "
                                                   "WHERE T.ID_TOVAR = ?1 AND G.ID_SKLAD = ?2"));
    auto byCode = db.prepare(QStringLiteral("SELECT T.ID_TOVAR FROM TOVAR T JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG "
                                            "WHERE G.ID_SKLAD = ?1 AND T.SHIFR = ?2 ORDER BY T.ID_TOVAR"));
    auto setTo = db.prepare(QStringLiteral("UPDATE TOV_PEREM SET ID_TOVAR_TO = ?1 WHERE ID_TOV_PEREM = ?2"));
    for (const Line &l : lines) {
        qint64 to = l.to;
        // A receiving product already on the line is checked again, since it or its group may have
        // been moved to another warehouse since it was picked. The statement is reset before the
        // throw or the next line uses it.
        if (to) {
            inDestination.bind(1, to);
            inDestination.bind(2, h.skladTo);
            const bool there = inDestination.step();
            inDestination.reset();
            if (!there)
                throw DataError(QStringLiteral("Перемещение: товар-получатель строки «%1» не относится к складу-получателю")
                                    .arg(l.name));
            continue;
        }
        // Without a code there is nothing to match by, and making a new product each time would
        // multiply them, so the user has to pick one.
        if (l.shifr.isEmpty())
            throw DataError(QStringLiteral("Перемещение: у товара «%1» нет шифра; выберите в строке товар-получатель "
                                           "склада-получателя")
                                .arg(l.name));
        // The search runs afresh for each line, so it can find a product made for an earlier line
        // of this same transfer. When several products share the code, the lowest key wins.
        byCode.bind(1, h.skladTo);
        byCode.bind(2, l.shifr);
        if (byCode.step())
            to = byCode.int64(0);
        byCode.reset();
        if (!to) {
            // The group for a new product is the header's if one is set, else the one in the
            // receiving warehouse with the sending group's name, else a new group. A group from
            // the header must belong to that warehouse, or the product would land elsewhere.
            qint64 kateg = h.kategTo;
            if (kateg) {
                auto g = db.prepare(QStringLiteral("SELECT 1 FROM \"GROUP\" WHERE ID_KATEG = ?1 AND ID_SKLAD = ?2"));
                g.bind(1, kateg);
                g.bind(2, h.skladTo);
                if (!g.step())
                    throw DataError(QStringLiteral("Перемещение: группа для новых товаров не относится к складу-получателю"));
            } else {
                auto g = db.prepare(QStringLiteral("SELECT ID_KATEG FROM \"GROUP\" WHERE ID_SKLAD = ?1 AND NAME_KATEG = ?2 "
                                                   "ORDER BY ID_KATEG"));
                g.bind(1, h.skladTo);
                g.bind(2, l.group);
                if (g.step()) {
                    kateg = g.int64(0);
                } else {
                    auto add = db.prepare(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES (?1, ?2)"));
                    add.bind(1, l.group.isEmpty() ? QStringLiteral("Перемещённые товары") : l.group);
                    add.bind(2, h.skladTo);
                    add.run();
                    kateg = db.lastInsertRowId();
                }
            }
            // OSTATOK starts at 0 and is not copied: the arriving goods are added by
            // moveStockByRows from the ledger rows, and a copied balance would count stock that
            // belongs to the sending product.
            auto add = db.prepare(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, PRICE_PRIH, PRICE_RASH, "
                                                 "ED_IZM, COMMENT, OSTATOK) SELECT NAME_TOVAR, ?1, SHIFR, PRICE_PRIH, "
                                                 "PRICE_RASH, ED_IZM, COMMENT, 0 FROM TOVAR WHERE ID_TOVAR = ?2"));
            add.bind(1, kateg);
            add.bind(2, l.idTovar);
            add.run();
            to = db.lastInsertRowId();
            // The declaration numbers are copied as rows of their own, so the new product has them
            // while the sending one keeps its own.
            auto decl = db.prepare(QStringLiteral("INSERT INTO DEKLAR (N_DECLAR, ID_TOVAR) SELECT N_DECLAR, ?1 FROM DEKLAR "
                                                  "WHERE ID_TOVAR = ?2 ORDER BY ID_DECLAR"));
            decl.bind(1, to);
            decl.bind(2, l.idTovar);
            decl.run();
        }
        // Stored on the line because the second move of a transfer reads ID_TOVAR_TO from the
        // table. After a cancelled posting it stays there, and the next posting treats it as a
        // picked product.
        setTo.bind(1, to);
        setTo.bind(2, l.id);
        setTo.run();
        setTo.reset();
    }
}

// The lines' differences and their value, as the grid shows them and the variance sheet prints
// them.
void differences(Database &db, qint64 doc)
{
    // Works from the stored KOLVO_UCH, so it must run after the book quantities are reread. While
    // no count is entered KOLVO_FAKT is NULL, and RAZN comes out NULL too, not as a shortage of
    // the whole book quantity.
    auto st = db.prepare(QStringLiteral("UPDATE TOV_INV SET RAZN = KOLVO_FAKT - KOLVO_UCH, SUMMA_RAZN = %1 WHERE ID_INV = ?1")
                             .arg(lineSumSql(QStringLiteral("KOLVO_FAKT - KOLVO_UCH"), QStringLiteral("PRICE"), db.isServer())));
    st.bind(1, doc);
    st.run();
}

// A write-off's or transfer's lines' sums by the rule the forms print by, whoever wrote the
// lines; a line already right is not written again, so the journal of changes stays quiet.
void storeLineSums(Database &db, const StockDocKind &k, qint64 doc)
{
    // The same expression is used to set the sum and to test whether the stored one differs, so
    // the two cannot drift apart.
    const QString sum = lineSumSql(QStringLiteral("KOLVO"), QStringLiteral("PRICE"), db.isServer());
    auto st = db.prepare(QStringLiteral("UPDATE %1 SET SUMMA = %2 WHERE %3 = ?1 AND %4")
                             .arg(k.lineTable, sum, k.docKey, storedSumDiffersSql(QStringLiteral("SUMMA"), sum)));
    st.bind(1, doc);
    st.run();
}

// The document's ledger kinds as a quoted list for an IN condition. Ledger rows are found by VID
// together with ID_DOC, because documents of different kinds live in different tables and their
// keys can coincide.
QString kindsIn(const StockDocKind &k)
{
    QStringList q;
    for (const QString &s : k.ledgerKinds())
        q << QLatin1Char('\'') + s + QLatin1Char('\'');
    return q.join(QStringLiteral(", "));
}

// «Остаток» moved by the document's ledger rows (sign -1: taken back).
void moveStockByRows(Database &db, const StockDocKind &k, qint64 doc, int sign)
{
    // The rows are summed by product first, since UPDATE ... FROM applies one joined row to a
    // target row: lines of 2 and 3 of one product have to arrive as a single -5. The ledger rows
    // must exist when this runs, so posting calls it after inserting them and cancelling before
    // deleting them.
    auto st = db.prepare(QStringLiteral("UPDATE TOVAR SET OSTATOK = COALESCE(OSTATOK, 0) %1 S.Q FROM (SELECT ID_TOVAR, "
                                        "SUM(KOLVO) AS Q FROM DVIG_TOV WHERE VID IN (%2) AND ID_DOC = ?1 GROUP BY ID_TOVAR) "
                                        "AS S WHERE TOVAR.ID_TOVAR = S.ID_TOVAR")
                             .arg(sign > 0 ? QStringLiteral("+") : QStringLiteral("-"), kindsIn(k)));
    st.bind(1, doc);
    st.run();
}

void setPosted(Database &db, const StockDocKind &k, qint64 doc, bool posted)
{
    auto st = db.prepare(QStringLiteral("UPDATE %1 SET PROVEDEN = ?1 WHERE %2 = ?2").arg(k.docTable, k.docKey));
    // A draft is stored as NULL, not as a minus sign; lockHeader and isPosted compare with '+'
    // alone.
    st.bind(1, posted ? QVariant(QStringLiteral("+")) : QVariant());
    st.bind(2, doc);
    st.run();
}

} // namespace

QStringList StockDocKind::ledgerKinds() const
{
    QStringList out;
    for (const Move &m : moves)
        out << m.kind;
    return out;
}

const StockDocKind &stocktakingKind()
{
    // Built on first use and kept for the life of the program, so references and pointers to it
    // stay valid; stockDocKinds relies on that.
    static const StockDocKind k = makeStocktaking();
    return k;
}
const StockDocKind &writeOffKind()
{
    static const StockDocKind k = makeWriteOff();
    return k;
}
const StockDocKind &transferKind()
{
    static const StockDocKind k = makeTransfer();
    return k;
}
const StockDocKind &returnInKind()
{
    static const StockDocKind k = makeReturnIn();
    return k;
}
const StockDocKind &returnOutKind()
{
    static const StockDocKind k = makeReturnOut();
    return k;
}
// Holds pointers to the same objects the functions above return, not copies. A new kind has to be
// added here for stockDocKind to find it by name.
const std::vector<const StockDocKind *> &stockDocKinds()
{
    static const std::vector<const StockDocKind *> all{&stocktakingKind(), &writeOffKind(), &transferKind(), &returnInKind(),
                                                       &returnOutKind()};
    return all;
}
// Finds a kind by its short name, such as "spis"; the comparison is exact, and an unknown name
// gives nullptr, which the caller has to handle.
const StockDocKind *stockDocKind(const QString &name)
{
    for (const StockDocKind *k : stockDocKinds())
        if (k->name == name)
            return k;
    return nullptr;
}

QStringList standardWriteOffReasons()
{
    return {QStringLiteral("порча"), QStringLiteral("бой"), QStringLiteral("истёк срок годности"),
            QStringLiteral("недостача"), QStringLiteral("прочее")};
}

// The standard reasons come first, then those from the table in key order. Blank ones are skipped
// and repeats are dropped regardless of case, so a stored «Бой» is not shown beside «бой».
QStringList writeOffReasons(Database &db)
{
    QStringList out = standardWriteOffReasons();
    auto st = db.prepare(QStringLiteral("SELECT NAME_PRICH FROM PRICH_SPIS ORDER BY ID_PRICH"));
    while (st.step()) {
        const QString r = st.value(0).toString().trimmed();
        if (!r.isEmpty() && !out.contains(r, Qt::CaseInsensitive))
            out << r;
    }
    return out;
}

bool stockDateInRange(const QDate &d) { return d.isValid() && d >= QDate(1950, 1, 1) && d <= QDate(2049, 12, 31); }

// A document that does not exist counts as not posted. The read takes no lock, so actions that go
// on to write use lockHeader instead.
bool isPosted(Database &db, const StockDocKind &k, qint64 doc)
{
    auto st = db.prepare(QStringLiteral("SELECT PROVEDEN FROM %1 WHERE %2 = ?1").arg(k.docTable, k.docKey));
    st.bind(1, doc);
    return st.step() && st.value(0).toString() == QLatin1String("+");
}

// Throws for a posted document and does nothing for a draft. The functions below call it once the
// locked header says posted, for the sake of its message.
void checkDraft(Database &db, const StockDocKind &k, qint64 doc)
{
    if (isPosted(db, k, doc))
        throw DataError(QStringLiteral("%1 %2: строки нельзя изменить, пока проведение не отменено")
                            .arg(k.title, postedWord(k)));
}

namespace {

// The book quantities of the lines there as of the header's moment, or as they stand now.
void rereadBook(Database &db, const Header &h, qint64 doc, bool asTheyStand = false)
{
    // Example: the book had 10 at the moment, 8 were counted, and 1 was sold afterwards. As of the
    // moment the difference is -2, and the ledger total goes from 9 to 7, the count less the later
    // sale. As they stand the book is 9 and the difference -1, which leaves 8, the count itself.
    auto again = db.prepare(QStringLiteral("UPDATE TOV_INV SET KOLVO_UCH = %1 WHERE ID_INV = ?3")
                                .arg((asTheyStand ? totalSql : asOfSql).arg(QStringLiteral("TOV_INV.ID_TOVAR"))));
    if (!asTheyStand) {
        again.bind(1, h.date.toString(Qt::ISODate));
        again.bind(2, countMoment(h));
    }
    again.bind(3, doc);
    again.run();
}

// One attempt at posting, in a single action. The checks come before the ledger and the stock are
// touched, and PROVEDEN is set last, just before the commit.
PostOutcome postOnce(Database &db, const StockDocKind &k, qint64 doc, MovedGoods moved, std::optional<bool> seenPosted)
{
    Database::Action act(db);
    const Header h = lockHeader(db, k, doc);
    // Comes before the test for already posted, so that a user with an outdated view is told that
    // someone else changed the record.
    checkSeen(h, seenPosted);
    if (h.posted)
        throw DataError(QStringLiteral("%1 уже %2").arg(k.title, postedWord(k)));
    checkDate(k, h);
    checkLines(db, k, doc);
    const QString date = h.date.toString(Qt::ISODate);
    switch (k.id) {
    case StockDocKind::Id::Stocktaking: {
        const QString moment = countMoment(h);
        // The question is asked once; the choice made, the goods are not looked over again.
        if (moved == MovedGoods::Ask) {
            // With goods in the list the function leaves before commit() having written nothing,
            // and the caller has to call again with a choice. An empty list goes on with the
            // quantities as of the moment.
            const QStringList later = movedAfterCount(db, doc, date, moment);
            if (!later.isEmpty())
                return {false, later};
        }
        // The book quantities the differences are taken from, read anew: a line added after the
        // fill, or a document dated back entered since, cannot leave a wrong one.
        rereadBook(db, h, doc, moved == MovedGoods::TakeNewBook);
        // Stores the differences for display and printing. The ledger move computes KOLVO_FAKT -
        // KOLVO_UCH itself, so it too depends on the reread just done.
        differences(db, doc);
        break;
    }
    case StockDocKind::Id::WriteOff:
        checkCap(db, k, doc, h);
        storeLineSums(db, k, doc);
        break;
    case StockDocKind::Id::Transfer:
        if (!h.skladTo)
            throw DataError(QStringLiteral("Перемещение: не указан склад-получатель"));
        if (h.skladTo == h.sklad)
            throw DataError(QStringLiteral("Перемещение: склад-получатель совпадает со складом-отправителем"));
        // The cap looks at the sending products only. The receiving ones must be settled next,
        // before the ledger rows of the second move are inserted.
        checkCap(db, k, doc, h);
        resolveReceivingGoods(db, doc, h);
        storeLineSums(db, k, doc);
        break;
    case StockDocKind::Id::ReturnIn: prepareReturnPosting(db, k, doc, h.date, h.source); break;
    // A supplier return takes goods out, so beyond the return's own checks it must also pass the
    // stock limit. A customer return has no such step: its lines add to the stock or leave it
    // unchanged.
    case StockDocKind::Id::ReturnOut:
        prepareReturnPosting(db, k, doc, h.date, h.source);
        checkCap(db, k, doc, h);
        break;
    }
    // Taken once for all rows of the posting, so both sides of a transfer fall on the same side of
    // any stocktaking moment.
    const QString stamp = ledgerStampNow();
    // Each move inserts its own rows: a transfer line of 5 gives -5 for ID_TOVAR and +5 for
    // ID_TOVAR_TO. Rows whose quantity is 0 are left out, as are those where it is NULL, since
    // NULL <> 0 is not true in SQL. ID_DOC and VID are what cancelling later finds them by.
    for (const StockDocKind::Move &m : k.moves) {
        auto st = db.prepare(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, ID_DOC, ID_LINE, "
                                            "STAMP) SELECT ?1, L.%1, %2, L.PRICE, '%3', L.%4, L.%5, ?2 FROM %6 L WHERE "
                                            "L.%4 = ?3 AND %2 <> 0 ORDER BY L.%5")
                                 .arg(m.product, m.quantity, m.kind, k.docKey, k.lineKey, k.lineTable));
        st.bind(1, date);
        st.bind(2, stamp);
        st.bind(3, doc);
        st.run();
    }
    moveStockByRows(db, k, doc, +1);
    // Money goes back only when the header's flag was '+' as read under the lock.
    if (k.id == StockDocKind::Id::ReturnIn && h.moneyBack)
        giveMoneyBack(db, doc, h.date);
    setPosted(db, k, doc, true);
    act.commit();
    return {true, {}};
}

void unpostOnce(Database &db, const StockDocKind &k, qint64 doc, std::optional<bool> seenPosted)
{
    Database::Action act(db);
    const Header h = lockHeader(db, k, doc);
    checkSeen(h, seenPosted);
    if (!h.posted)
        throw DataError(QStringLiteral("%1 не %2").arg(k.title, postedWord(k)));
    // Must come before the DELETE below, because the amounts to take back are summed from the
    // ledger rows and not from the lines.
    moveStockByRows(db, k, doc, -1);
    // Called for a customer return whatever the money flag says, with the till and the cash entry
    // as read from the locked header.
    if (k.id == StockDocKind::Id::ReturnIn)
        takeMoneyBackEntry(db, doc, h.kassa, h.cashEntry);
    // Only this document's ledger rows go. Sums written to the lines stay, and so do products and
    // groups that posting a transfer created.
    auto st = db.prepare(QStringLiteral("DELETE FROM DVIG_TOV WHERE VID IN (%1) AND ID_DOC = ?1").arg(kindsIn(k)));
    st.bind(1, doc);
    st.run();
    setPosted(db, k, doc, false);
    act.commit();
}

} // namespace

// Each is one action, run again when another workstation's transaction got in its way.
PostOutcome postStockDocument(Database &db, const StockDocKind &k, qint64 doc, MovedGoods moved,
                              std::optional<bool> seenPosted)
{
    PostOutcome out;
    // The outcome is assigned inside the action, so when the action is run again the result of the
    // last run is the one returned.
    runAction(db, [&] { out = postOnce(db, k, doc, moved, seenPosted); });
    return out;
}

void unpostStockDocument(Database &db, const StockDocKind &k, qint64 doc, std::optional<bool> seenPosted)
{
    runAction(db, [&] { unpostOnce(db, k, doc, seenPosted); });
}

// One more than the largest whole number in use. Values are trimmed and those that are not
// entirely a number are ignored: 7, 12 and 15-А give 13. A table without usable numbers gives 1.
QString nextDocumentNumber(Database &db, const QString &table, const QString &numberField)
{
    auto st = db.prepare(QStringLiteral("SELECT %1 FROM %2").arg(numberField, table));
    qint64 largest = 0;
    while (st.step()) {
        bool whole = false;
        const qint64 n = st.value(0).toString().trimmed().toLongLong(&whole);
        if (whole && n > largest)
            largest = n;
    }
    return QString::number(largest + 1);
}

void checkDeletable(Database &db, const StockDocKind &k, qint64 doc)
{
    if (isPosted(db, k, doc))
        throw DataError(QStringLiteral("%1 %2: отмените проведение, чтобы удалить документ").arg(k.title, postedWord(k)));
}

void deleteStockDocument(Database &db, const StockDocKind &k, qint64 doc)
{
    Database::Action act(db);
    const Header h = lockHeader(db, k, doc);
    // The decision rests on the locked header; checkDeletable reads the flag again and throws with
    // its message.
    if (h.posted)
        checkDeletable(db, k, doc);
    // Lines go before the header, so at no step does a line refer to a header already deleted.
    // Ledger rows need no handling, since a posted document does not get this far.
    auto lines = db.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(k.lineTable, k.docKey));
    lines.bind(1, doc);
    lines.run();
    auto head = db.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(k.docTable, k.docKey));
    head.bind(1, doc);
    head.run();
    act.commit();
}

void refreshBookQuantities(Database &db, qint64 doc)
{
    const StockDocKind &k = stocktakingKind();
    Database::Action act(db);
    const Header h = lockHeader(db, k, doc);
    if (h.posted)
        checkDraft(db, k, doc);
    checkDate(k, h);
    // Uses the document's date and time, not the current stock, and then recomputes the
    // differences that depend on it. The counted quantities are left as typed.
    rereadBook(db, h, doc);
    differences(db, doc);
    act.commit();
}

int fillStocktaking(Database &db, qint64 doc)
{
    const StockDocKind &k = stocktakingKind();
    Database::Action act(db);
    const Header h = lockHeader(db, k, doc);
    if (h.posted)
        checkDraft(db, k, doc);
    checkDate(k, h);
    if (!h.sklad)
        throw DataError(QStringLiteral("Инвентаризация: не указан склад"));
    const QString date = h.date.toString(Qt::ISODate), moment = countMoment(h);
    // Brings the lines already there up to date; the INSERT below adds only products the document
    // lacks. Filling twice therefore makes no duplicates and keeps the counts entered.
    rereadBook(db, h, doc);
    // KOLVO_FAKT is not among the columns set, as the count is to be typed in. The name, code,
    // unit and purchase price are copied to the line, so later edits to the product do not alter
    // them.
    auto st = db.prepare(QStringLiteral("INSERT INTO TOV_INV (ID_INV, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE, KOLVO_UCH) "
                                        "SELECT ?3, T.ID_TOVAR, T.NAME_TOVAR, T.SHIFR, T.ED_IZM, T.PRICE_PRIH, %1 FROM TOVAR T "
                                        "JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG WHERE G.ID_SKLAD = ?4 %2 AND NOT EXISTS "
                                        "(SELECT 1 FROM TOV_INV I WHERE I.ID_INV = ?3 AND I.ID_TOVAR = T.ID_TOVAR) "
                                        "ORDER BY G.ID_KATEG, T.NAME_TOVAR, T.ID_TOVAR")
                             .arg(asOfSql.arg(QStringLiteral("T.ID_TOVAR")),
                                  h.allGroups ? QString() : QStringLiteral("AND G.SEL = 'Y'")));
    st.bind(1, date);
    st.bind(2, moment);
    st.bind(3, doc);
    st.bind(4, h.sklad);
    st.run();
    // Read before differences() runs, because its UPDATE would replace the count of inserted
    // lines.
    const int added = db.changes();
    differences(db, doc);
    act.commit();
    return added;
}

qint64 addStocktakingLine(Database &db, qint64 doc, qint64 idTovar)
{
    const StockDocKind &k = stocktakingKind();
    Database::Action act(db);
    const Header h = lockHeader(db, k, doc);
    if (h.posted)
        checkDraft(db, k, doc);
    checkDate(k, h);
    auto there = db.prepare(QStringLiteral("SELECT ID_TOV_INV FROM TOV_INV WHERE ID_INV = ?1 AND ID_TOVAR = ?2"));
    there.bind(1, doc);
    there.bind(2, idTovar);
    // A product is on a stocktaking once, so a second request returns the existing line's key.
    // Nothing has been written by then, and the function leaves without a commit.
    if (there.step())
        return there.int64(0);
    auto st = db.prepare(QStringLiteral("INSERT INTO TOV_INV (ID_INV, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE, KOLVO_UCH) "
                                        "SELECT ?3, T.ID_TOVAR, T.NAME_TOVAR, T.SHIFR, T.ED_IZM, T.PRICE_PRIH, %1 FROM TOVAR T "
                                        "WHERE T.ID_TOVAR = ?4")
                             .arg(asOfSql.arg(QStringLiteral("T.ID_TOVAR"))));
    st.bind(1, h.date.toString(Qt::ISODate));
    st.bind(2, countMoment(h));
    st.bind(3, doc);
    st.bind(4, idTovar);
    st.run();
    // The INSERT takes its row from TOVAR, so a product deleted meanwhile shows up as zero rows
    // inserted, not as an SQL error.
    if (db.changes() == 0)
        throw DataError(QStringLiteral("Инвентаризация: товар не найден, он был удалён"));
    const qint64 id = db.lastInsertRowId();
    differences(db, doc);
    act.commit();
    return id;
}

double bookQuantity(Database &db, qint64 idTovar, const QDate &date, const QString &time)
{
    // Only the date and time are filled in, which is all countMoment reads; a blank time thus
    // means the end of the day, as it does for a stocktaking.
    Header h;
    h.date = date;
    h.time = time;
    // The placeholder ?3 is put where a stocktaking's query has a column name, so both use the
    // same expression and agree on the figure.
    auto st = db.prepare(QStringLiteral("SELECT %1").arg(asOfSql.arg(QStringLiteral("?3"))));
    st.bind(1, date.toString(Qt::ISODate));
    st.bind(2, countMoment(h));
    st.bind(3, idTovar);
    st.step();
    return st.value(0).toDouble();
}

// Counts all rows dated up to and including the day, whatever their stamp, the same measure
// checkCap limits by. It can differ from bookQuantity: a row dated that day but entered the next
// morning is counted here and not there.
double quantityAt(Database &db, qint64 idTovar, const QDate &date)
{
    auto st = db.prepare(QStringLiteral("SELECT COALESCE(SUM(KOLVO), 0) FROM DVIG_TOV WHERE ID_TOVAR = ?1 AND DATA_DVIG <= ?2"));
    st.bind(1, idTovar);
    st.bind(2, date.toString(Qt::ISODate));
    st.step();
    return st.value(0).toDouble();
}

} // namespace varnok
