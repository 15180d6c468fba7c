/*
 * Keeps the on-hand quantity of each goods row explainable by the movement ledger DVIG_TOV, and
 * reports where the two disagree. The checking half only reads: stockLedgerProblems joins the
 * findings about sale and receipt lines, returns and product totals into one list of messages. The
 * writing half hangs on the goods table's post: the handler before it notes the old and new
 * quantity, and the handler after it has recordCorrection insert a TOV_KORR row and a ledger row
 * for the difference. The two handlers share one pending note, so they must run as a pair around
 * the same post.
 */
#include "StockLedger.h"

#include "Dat_mod1.h"
#include "Database.h"
#include "Returns.h"
#include "StockSchema.h"

#include <QDateTime>

namespace varnok {

namespace {

// Whole quantities print without decimals, others with three: 5 gives "5", 2.5 gives "2.500".
QString figure(double v) { return QString::number(v, 'f', v == qint64(v) ? 0 : 3); }

// A difference below this is the rounding of a float column, not a fault.
constexpr double tolerance = 0.0000005;

// The sign goes before the line's quantity in the SQL: a sale of 3 must stand in the ledger as -3,
// a receipt of 3 as 3. The title is in the case the messages need after «строки».
struct Source {
    const char *kind, *lines, *lineKey, *sign, *title;
};
const Source sources[] = {
    {"SALE", "TOV_SALE", "ID_TOVAR_SALE", "-", "продажи"},
    {"PRIH", "TOV_PRIH", "ID_TOVAR_PRIHOD", "", "прихода"},
};

// What the correction rule notes of a goods row before it is written.
struct PendingCorrection {
    // False means the post did not change the quantity, and the handler after it writes nothing.
    bool active = false;
    double before = 0, after = 0;
};

// A child of the data module, which deletes it; the handlers capture this object, so it has to
// live as long as the goods table can post.
class StockRules : public QObject {
public:
    explicit StockRules(TDataModule2 &dm) : QObject(&dm), dm_(dm)
    {
        Table *goods = dm.TovarTable;
        goods->BeforePost = [this](Dataset &d) { TovarTableBeforePost(d); };
        goods->AfterPost = [this](Dataset &d) { TovarTableAfterPost(d); };
    }

    // The quantity stored now, read under the row's lock, is what the typed one replaces: a sale
    // posted by another workstation since the row was read is not lost from the ledger.
    void TovarTableBeforePost(Dataset &d)
    {
        // Cleared first, so that a note left by a post that failed is not recorded by the next
        // one.
        pending_ = {};
        Field &ost = d.fieldByName(u"OSTATOK");
        const double after = ost.isNull() ? 0 : ost.asFloat();
        // A new product has no stored quantity to replace: typing 5 is a correction from 0 to 5,
        // and an empty or zero quantity needs none.
        if (d.state() == Dataset::State::Insert) {
            if (after != 0)
                pending_ = {true, 0, after};
            return;
        }
        // Editing another field, such as the name, must not count as a correction even if the
        // stored quantity has moved meanwhile.
        const QVariant was = ost.oldValue();
        if (ost.value() == was || (ost.isNull() && was.isNull()))
            return;
        // For example, the row was read with 10, a sale of 3 has since left 7, and the user types
        // 8: the correction is 7 to 8, so the ledger gets +1 and still adds up to 8.
        Database &db = dm_.database();
        auto st = db.prepare(db.lockingSelect(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = ?1")));
        st.bind(1, d.fieldByName(u"ID_TOVAR").asInteger());
        const double before = st.step() ? st.value(0).toDouble() : 0;
        if (before != after)
            pending_ = {true, before, after};
    }

    void TovarTableAfterPost(Dataset &d)
    {
        if (!pending_.active)
            return;
        // Copied and cleared before the call, so the note is gone even if recording throws.
        const PendingCorrection p = pending_;
        pending_ = {};
        recordCorrection(dm_.database(), d.fieldByName(u"ID_TOVAR").asInteger(), p.before, p.after);
    }

private:
    TDataModule2 &dm_;
    PendingCorrection pending_;
};

} // namespace

// The left join keeps products without movements, whose ledger sum counts as 0. The tolerance is
// written with seven decimals because fewer would lose its last digit.
std::vector<StockMismatch> stockMismatches(Database &db)
{
    auto st = db.prepare(QStringLiteral(
        "SELECT T.ID_TOVAR, T.NAME_TOVAR, COALESCE(T.OSTATOK, 0), COALESCE(L.S, 0) FROM TOVAR T "
        "LEFT JOIN (SELECT ID_TOVAR, SUM(KOLVO) AS S FROM DVIG_TOV GROUP BY ID_TOVAR) AS L ON L.ID_TOVAR = T.ID_TOVAR "
        "WHERE abs(COALESCE(T.OSTATOK, 0) - COALESCE(L.S, 0)) > %1 ORDER BY T.ID_TOVAR")
                             .arg(tolerance, 0, 'f', 7));
    std::vector<StockMismatch> out;
    while (st.step())
        out.push_back({st.int64(0), st.value(1).toString(), st.value(2).toDouble(), st.value(3).toDouble()});
    return out;
}

QStringList ledgerLineProblems(Database &db)
{
    QStringList out;
    constexpr int shown = 20;
    for (const Source &s : sources) {
        const QString kind = QString::fromLatin1(s.kind), lines = QString::fromLatin1(s.lines),
                      key = QString::fromLatin1(s.lineKey);
        // The quantity the ledger row must hold exactly, in SQL: the line's quantity passed
        // through wholeUnitsSql, with the source's sign.
        const QString q = QString::fromLatin1(s.sign) + QLatin1Char('(') +
                          wholeUnitsSql(QStringLiteral("L.KOLVO_TOVAR"), db.isServer()) + QLatin1Char(')');
        // A missing ledger row shows as an empty ID_DVIG. IS DISTINCT FROM also catches a product
        // that is empty on one side only, which a plain <> would pass over.
        auto st = db.prepare(QStringLiteral("SELECT L.%1, R.ID_DVIG FROM %2 L LEFT JOIN DVIG_TOV R ON R.VID = '%3' "
                                            "AND R.ID_LINE = L.%1 WHERE R.ID_DVIG IS NULL OR R.KOLVO <> %4 "
                                            "OR R.ID_TOVAR IS DISTINCT FROM L.ID_TOVAR ORDER BY L.%1")
                                 .arg(key, lines, kind, q));
        // Counting goes on past the limit: 23 findings give 20 messages and a last one naming the
        // other 3.
        int n = 0;
        while (st.step())
            if (++n <= shown)
                out << (st.value(1).isNull()
                            ? QStringLiteral("У строки %1 № %2 нет записи в движении товара").arg(QString::fromUtf8(s.title)).arg(st.int64(0))
                            : QStringLiteral("Запись движения товара строки %1 № %2 не совпадает со строкой")
                                  .arg(QString::fromUtf8(s.title))
                                  .arg(st.int64(0)));
        if (n > shown)
            out << QStringLiteral("…и ещё %1 строк %2 с тем же").arg(n - shown).arg(QString::fromUtf8(s.title));
        // The opposite direction: the query above starts from the lines, so it cannot see a ledger
        // row whose line is gone.
        auto gone = db.prepare(QStringLiteral("SELECT R.ID_LINE FROM DVIG_TOV R WHERE R.VID = '%1' AND NOT EXISTS "
                                              "(SELECT 1 FROM %2 L WHERE L.%3 = R.ID_LINE) ORDER BY R.ID_LINE")
                                   .arg(kind, lines, key));
        n = 0;
        while (gone.step())
            if (++n <= shown)
                out << QStringLiteral("В движении товара есть запись строки %1 № %2, которой нет")
                           .arg(QString::fromUtf8(s.title))
                           .arg(gone.int64(0));
        if (n > shown)
            out << QStringLiteral("…и ещё %1 таких записей строк %2").arg(n - shown).arg(QString::fromUtf8(s.title));
    }
    return out;
}

namespace {

// A posted return's lines each have the rows its posting writes, and the ledger has no row of a
// return that is not posted (or is gone).
QStringList returnRowProblems(Database &db)
{
    QStringList out;
    constexpr int shown = 20;
    for (const StockDocKind *k : {&returnInKind(), &returnOutKind()}) {
        const QString title = k->id == StockDocKind::Id::ReturnIn ? QStringLiteral("возврата от покупателя")
                                                                  : QStringLiteral("возврата поставщику");
        // Shared by all the moves and the stray rows below, so the limit of 20 holds for the
        // return kind as a whole.
        int n = 0;
        for (const StockDocKind::Move &m : k->moves) {
            // Each move is looked for separately, so a line lacking two of its rows is reported
            // twice. A line whose move comes to zero needs no row.
            auto st = db.prepare(QStringLiteral("SELECT L.%1 FROM %2 L JOIN %3 D ON D.%4 = L.%4 WHERE D.PROVEDEN = '+' "
                                                "AND %5 <> 0 AND NOT EXISTS (SELECT 1 FROM DVIG_TOV R WHERE R.VID = '%6' "
                                                "AND R.ID_DOC = L.%4 AND R.ID_LINE = L.%1 AND R.ID_TOVAR = L.%7 AND "
                                                "abs(R.KOLVO - (%5)) < %8) ORDER BY L.%1")
                                     .arg(k->lineKey, k->lineTable, k->docTable, k->docKey, m.quantity, m.kind, m.product)
                                     .arg(tolerance, 0, 'f', 7));
            while (st.step())
                if (++n <= shown)
                    out << QStringLiteral("У строки %1 № %2 нет своей записи в движении товара").arg(title).arg(st.int64(0));
        }
        // Checked by document: NOT EXISTS covers both a draft and a deleted one.
        auto stray = db.prepare(QStringLiteral("SELECT R.ID_LINE FROM DVIG_TOV R WHERE R.VID IN ('%1') AND NOT EXISTS "
                                               "(SELECT 1 FROM %2 D WHERE D.%3 = R.ID_DOC AND D.PROVEDEN = '+') ORDER BY R.ID_DVIG")
                                    .arg(k->ledgerKinds().join(QStringLiteral("', '")), k->docTable, k->docKey));
        while (stray.step())
            if (++n <= shown)
                out << QStringLiteral("В движении товара есть запись строки %1 № %2, которая не проведена или удалена")
                           .arg(title)
                           .arg(stray.int64(0));
        if (n > shown)
            out << QStringLiteral("…и ещё %1 таких расхождений по строкам %2").arg(n - shown).arg(title);
    }
    return out;
}

} // namespace

QStringList stockLedgerProblems(Database &db)
{
    QStringList out = ledgerLineProblems(db);
    out << returnRowProblems(db);
    // Not limited to 20, unlike the line checks: each product that disagrees gets its message.
    for (const StockMismatch &m : stockMismatches(db))
        out << QStringLiteral("Остаток товара «%1» (код %2) равен %3, а по движению товара %4")
                   .arg(m.name)
                   .arg(m.idTovar)
                   .arg(figure(m.onHand), figure(m.ledger));
    return out;
}

// USER is tried first, then USERNAME, which Windows sets; with neither the name is empty. It is
// cut to 50 characters.
QString ledgerUser()
{
    QString u = qEnvironmentVariable("USER");
    if (u.isEmpty())
        u = qEnvironmentVariable("USERNAME");
    return u.left(50);
}

void recordCorrection(Database &db, qint64 idTovar, double before, double after)
{
    // Read once, so the date and the stamp cannot fall on different sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = ledgerStamp(now), today = now.date().toString(Qt::ISODate);
    auto korr = db.prepare(QStringLiteral("INSERT INTO TOV_KORR (ID_TOVAR, OST_OLD, OST_NEW, DATA_KORR, STAMP, USER_NAME) "
                                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    korr.bind(1, idTovar);
    korr.bind(2, before);
    korr.bind(3, after);
    korr.bind(4, today);
    korr.bind(5, stamp);
    korr.bind(6, ledgerUser());
    korr.run();
    // Taken before the next insert can change it; it ties the ledger row to its correction through
    // ID_DOC.
    const qint64 id = db.lastInsertRowId();
    // The price comes from the goods row, which must therefore be stored already: without it the
    // SELECT yields nothing and no ledger row is written. A new product is thus recorded only
    // after its post.
    auto row = db.prepare(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, ID_DOC, STAMP) "
                                         "SELECT ?1, ID_TOVAR, ?2, PRICE_PRIH, 'KORR', ?3, ?4 FROM TOVAR WHERE ID_TOVAR = ?5"));
    row.bind(1, today);
    // Signed: 10 typed over to 8 writes -2.
    row.bind(2, after - before);
    row.bind(3, id);
    row.bind(4, stamp);
    row.bind(5, idTovar);
    row.run();
}

void installStockRules(TDataModule2 &dm) { new StockRules(dm); }

} // namespace varnok
