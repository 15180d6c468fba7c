/*
 * Turns calls that describe demo books into rows, through INSERT statements prepared once and
 * reused, and keeps in memory what later rows depend on: prices and quantities of goods, partner
 * names, cash totals and the earliest document date. Calls go from parent to child, since the id
 * one call returns is what the next one takes: warehouse, group, good, then documents and their
 * lines. Stock balances, opening stock and sale totals depend on the whole set, so finish() writes
 * them after the last call. No transaction is opened here; loadDemo() holds one around the
 * writer's whole life and commits after finish().
 */
#include "DemoWriter.h"

#include "AmountInWords.h"
#include "DocumentRules.h"
#include "Field.h"
#include "StockSchema.h"

namespace varnok::cli {

namespace {

// An empty string is stored as NULL, so a detail left out of the demo data reads as absent and not
// as blank text.
QVariant text(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

} // namespace

// The statements are prepared here, so the tables must exist before a writer is made. OSTATOK
// starts at 0 for a new good and is set by finish() once all movements are known. GROUP is an SQL
// keyword, hence its quotes.
DemoWriter::DemoWriter(Database &db)
    : db_(db)
    , sklad_(db.prepare(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES (?1)")))
    , group_(db.prepare(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES (?1, ?2)")))
    , tovar_(db.prepare(QStringLiteral(
          "INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, PRICE_PRIH, PRICE_RASH, ED_IZM, COMMENT, OSTATOK) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0)")))
    , deklar_(db.prepare(QStringLiteral("INSERT INTO DEKLAR (N_DECLAR, ID_TOVAR) VALUES (?1, ?2)")))
    , client_(db.prepare(QStringLiteral(
          "INSERT INTO CLIENT (CLIENT, ADRESS, TELEPHONE, FAX, REKVEZIT, BIK, INN, KOD_OKPO, KOD_OKONH, MAN, "
          "DOCUMENT) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")))
    , postavs_(db.prepare(QStringLiteral(
          "INSERT INTO POSTAVS (POSTAVSHIK, ADRESS, TELEPHONE, FAX, REKVEZIT, BIK, INN, KOD_OKPO, KOD_OKONH) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")))
    , firma_(db.prepare(QStringLiteral(
          "INSERT INTO FIRMA (FIRMA, ADRESS, TELEPHON, FAX, REKVEZIT, BIK, INN, KOD_OKPO, KOD_OKONH, DIREKTOR, "
          "BUHGALTER, SEL) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)")))
    , docPrih_(db.prepare(QStringLiteral(
          "INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK, ID_POSTAVSHIK) VALUES (?1, ?2, ?3, ?4)")))
    , tovPrih_(db.prepare(QStringLiteral(
          "INSERT INTO TOV_PRIH (NAME_TOVAR, ID_TOVAR, PRICE_TOVAR, ID_PRIHOD_DOC, SUMMA, KOLVO_TOVAR) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")))
    , docSale_(db.prepare(QStringLiteral(
          "INSERT INTO DOC_SALE (DATA_SALE, N_FAKTURA, N_NAKLAD, N_ORDER, CLIENT, ID_CLIENT) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")))
    , tovSale_(db.prepare(QStringLiteral(
          "INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, PRICE, ID_SALE, SUMMA, NDS, SUMMA_NDS, ALL_SUMMA, NALOG, "
          "SUMMA_NALOG, COUNTRY, N_DECLAR, KOLVO_TOVAR) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")))
    , kassa_(db.prepare(QStringLiteral(
          "INSERT INTO KASSA (DATE_KASSA, VHOD_OSTATOK, ISHOD_OSTATOK, PRIHOD_OBOROT, RASHOD_OBOROT) "
          "VALUES (?1, ?2, ?3, ?4, ?5)")))
    , vhKassa_(db.prepare(QStringLiteral(
          "INSERT INTO VH_KASSA (ID_KASSA, OT_KOGO, VHOD_ZA_CHTO, VHOD_SUMMA) VALUES (?1, ?2, ?3, ?4)")))
    , isKassa_(db.prepare(QStringLiteral(
          "INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) VALUES (?1, ?2, ?3, ?4)")))
    , prihMon_(db.prepare(QStringLiteral(
          "INSERT INTO PRIH_MON (ID_SKLAD, DATA_MONEY_PRIH, PRIH_MONEY_RUB, PRIH_MONEY_USD, PRIH_KURS, "
          "ZA_CHTO_MONEY_PRIH, COMMENT_MONEY_PRIH) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")))
    , rashMon_(db.prepare(QStringLiteral(
          "INSERT INTO RASH_MON (ID_SKLAD, DATA_RASH_MONEY, RASH_MONEY_RUB, RASH_MONEY_USD, RASH_KURS, "
          "ZA_CHTO_MONEY_RASH, COMMENT_MONEY_RASH) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")))
{
}

// Values are bound by position: the first in the list goes to ?1, the second to ?2, so the order
// at each call must match the numbering in the statement. The returned id has meaning for an
// INSERT only; mark() runs an UPDATE through here and ignores it.
qint64 DemoWriter::insert(SqlStatement &st, std::initializer_list<QVariant> values)
{
    int i = 1;
    for (const QVariant &v : values)
        st.bind(i++, v);
    st.run();
    // The statement is shared by later calls and has to be reset before it can be bound and run
    // again.
    st.reset();
    // This is the connection's latest insert, so it is read before anything else can write a row.
    return db_.lastInsertRowId();
}

// goodIndex_ leads from a good's id to its position in goods_. Callers use the reference within
// one call and don't keep it while goods are added.
DemoWriter::Good &DemoWriter::goodById(qint64 id)
{
    auto it = goodIndex_.constFind(id);
    // Only ids returned by good() are known here. Any other id throws, which leaves loadDemo()
    // before its commit.
    if (it == goodIndex_.constEnd())
        throw DataError(QStringLiteral("Демонстрационные данные: нет товара %1").arg(id));
    return goods_[*it];
}

qint64 DemoWriter::warehouse(const QString &name) { return insert(sklad_, {name}); }

qint64 DemoWriter::group(const QString &name, qint64 warehouse)
{
    return insert(group_, {name, warehouse});
}

qint64 DemoWriter::good(qint64 group, const QString &name, const QString &code, const QString &unit,
                        double pricePrih, double priceRash, const QString &comment)
{
    const qint64 id = insert(tovar_, {name, group, text(code), pricePrih, priceRash, text(unit), text(comment)});
    // The size before push_back is the position the new good will take: the first good gets 0, the
    // second 1. Swapping these two lines would make each id point one past its good.
    goodIndex_.insert(id, goods_.size());
    goods_.push_back(Good{id, name, unit, {}, pricePrih, priceRash, 0});
    return id;
}

void DemoWriter::declaration(qint64 good, const QString &number)
{
    insert(deklar_, {number, good});
    Good &g = goodById(good);
    // Sale lines carry a single declaration number, so the first one given to a good is kept and
    // later ones only add rows to DEKLAR. A sale line written before the declaration gets none.
    if (g.declaration.isEmpty())
        g.declaration = number;
}

// Adds up in memory only; finish() puts the sum into the balance and the stock ledger.
void DemoWriter::opening(qint64 good, qint64 quantity) { goodById(good).opening += quantity; }

qint64 DemoWriter::client(const Partner &p)
{
    const qint64 id = insert(client_, {p.name, text(p.address), text(p.phone), text(p.fax), text(p.bank),
                                       text(p.bik), text(p.inn), text(p.okpo), text(p.okonh), text(p.man),
                                       text(p.document)});
    // The name is remembered because sale() copies it into the document beside the client's id.
    clients_.insert(id, p.name);
    return id;
}

qint64 DemoWriter::supplier(const Partner &p)
{
    const qint64 id = insert(postavs_, {p.name, text(p.address), text(p.phone), text(p.fax), text(p.bank),
                                        text(p.bik), text(p.inn), text(p.okpo), text(p.okonh)});
    suppliers_.insert(id, p.name);
    return id;
}

void DemoWriter::firm(const Firm &f)
{
    // SEL holds a plus sign for a firm marked as printed and NULL for the others.
    insert(firma_, {f.name, text(f.address), text(f.phone), text(f.fax), text(f.bank), text(f.bik),
                    text(f.inn), text(f.okpo), text(f.okonh), text(f.director), text(f.accountant),
                    f.printed ? QVariant(QStringLiteral("+")) : QVariant()});
}

void DemoWriter::firmDetails(const QString &firmName, const QString &kpp, const QString &position, const QString &vatRate)
{
    // The table may be absent in a database of an older version; the details are then skipped
    // without an error.
    if (!db_.tableExists(QStringLiteral("FIRMA_DOP")))
        return;
    // The firm is found by name, so firm() must have run first. A name that matches nothing
    // inserts no row and raises no error, and a name shared by two firms gives both the details.
    auto st = db_.prepare(QStringLiteral("INSERT INTO FIRMA_DOP (ID_FIRMA, KPP, DOLZHNOST, STAVKA_NDS) "
                                         "SELECT rowid, ?2, ?3, ?4 FROM FIRMA WHERE FIRMA = ?1"));
    st.bind(1, firmName);
    st.bind(2, kpp);
    st.bind(3, position);
    st.bind(4, vatRate);
    st.step();
}

qint64 DemoWriter::receipt(const QDate &date, const QString &waybill, qint64 supplier)
{
    // Receipts and sales may come in any date order; the earliest date of both is kept, because
    // finish() dates the opening stock from it.
    if (!firstDocument_.isValid() || date < firstDocument_)
        firstDocument_ = date;
    // The supplier picker copies the name as it is (both fields hold 100 characters).
    return insert(docPrih_, {date, waybill, suppliers_.value(supplier), supplier});
}

void DemoWriter::receiptLine(qint64 doc, qint64 good, double quantity)
{
    Good &g = goodById(good);
    // The price is the good's purchase price, and the sum is quantity times that price: 3 at 12.50
    // gives 37.50.
    insert(tovPrih_, {fieldtext::cutToWidth(g.name, 100), good, g.pricePrih, doc, quantity * g.pricePrih, quantity});
    // The line keeps its exact quantity while the running stock takes the rounded one. Rounding is
    // done line by line, so the balance is the sum of rounded quantities, not the rounded sum.
    g.moved += fieldtext::roundHalfEven(quantity);
}

qint64 DemoWriter::sale(const QDate &date, const QString &invoice, const QString &waybill,
                        const QString &order, qint64 client)
{
    if (!firstDocument_.isValid() || date < firstDocument_)
        firstDocument_ = date;
    // The client's name is cut to 50 characters for this column, while the id keeps the link to
    // the full record. The header totals are not set here; finish() fills them from the lines.
    return insert(docSale_, {date, text(invoice), text(waybill), text(order),
                             fieldtext::cutToWidth(clients_.value(client), 50), client});
}

void DemoWriter::saleLine(qint64 doc, qint64 good, double quantity, const QVariant &nds, const QVariant &nalog,
                          const QString &country)
{
    Good &g = goodById(good);
    // The sums exactly as the sales rule computes them when the line is posted.
    const SaleLineSums s = computeSaleLine(quantity, g.priceRash, nds, nalog);
    insert(tovSale_, {g.name, good, g.priceRash, doc, s.summa, nds, s.summaNds, s.allSumma, nalog, s.summaNalog,
                      text(country), text(g.declaration), quantity});
    // Rounded the same way as in receiptLine(), so that a receipt and a sale of equal quantity
    // cancel out.
    g.moved -= fieldtext::roundHalfEven(quantity);
}

// Days must be added in date order, because bookIn_ and bookOut_ run on from one call to the next
// and each closing balance includes all the days added before.
void DemoWriter::cashDay(const QDate &date, const std::vector<CashEntry> &in,
                         const std::vector<CashEntry> &out)
{
    // The cash rule after the day's last entry: the day's turnovers, the book net over all
    // entries so far as the closing balance, and the opening balance derived from it.
    double dayIn = 0, dayOut = 0;
    for (const auto &e : in) {
        dayIn += e.amount;
        bookIn_ += e.amount;
    }
    for (const auto &e : out) {
        dayOut += e.amount;
        bookOut_ += e.amount;
    }
    const double closing = bookIn_ - bookOut_;
    // Works back from the closing balance. With 1000 in and 300 out before, a day of 200 in and 50
    // out closes at 1200 - 350 = 850 and opens at 850 - 200 + 50 = 700, the previous closing.
    const double opening = ((bookIn_ - bookOut_) - dayIn) + dayOut;
    // The day's row goes in first because its entries refer to it by id.
    const qint64 day = insert(kassa_, {date, opening, closing, dayIn, dayOut});
    for (const auto &e : in)
        insert(vhKassa_, {day, text(e.who), text(e.what), e.amount});
    for (const auto &e : out)
        insert(isKassa_, {day, text(e.who), text(e.what), e.amount});
}

// Roubles, dollars and rate are stored as given; none is computed from the others, so the caller
// must keep them consistent.
void DemoWriter::moneyIn(qint64 warehouse, const QDate &date, double rub, double usd, double rate,
                         const QString &what, const QString &comment)
{
    insert(prihMon_, {warehouse, date, rub, usd, rate, text(what), text(comment)});
}

void DemoWriter::moneyOut(qint64 warehouse, const QDate &date, double rub, double usd, double rate,
                          const QString &what, const QString &comment)
{
    insert(rashMon_, {warehouse, date, rub, usd, rate, text(what), text(comment)});
}

void DemoWriter::mark(const char *table, const char *id, const char *mark, const std::vector<qint64> &ids)
{
    // Table and column names can't be bound as parameters, so they are written into the SQL text
    // and must be fixed names from the code. Only the row's id is bound.
    auto st = db_.prepare(QStringLiteral("UPDATE \"%1\" SET \"%2\" = 'Y' WHERE %3 = ?1")
                              .arg(QLatin1String(table), QLatin1String(mark), QLatin1String(id)));
    for (qint64 v : ids)
        insert(st, {v});
}

// Call it once, after the last row: movements added later would miss the balances and totals, and
// a second call would insert the opening ledger rows again.
void DemoWriter::finish()
{
    {
        auto st = db_.prepare(QStringLiteral("UPDATE TOVAR SET OSTATOK = ?1 WHERE ID_TOVAR = ?2"));
        for (const Good &g : goods_) {
            // good() already stored 0, so a good whose opening and movements cancel out, such as
            // 10 opening + 5 received - 15 sold, needs no update.
            if (g.moved + g.opening == 0)
                continue;
            st.bind(1, double(g.moved + g.opening));
            st.bind(2, g.id);
            st.run();
            st.reset();
        }
    }
    // The openings in the stock ledger (a database of an older version has none: its upgrade
    // makes them from «Остаток»).
    if (db_.tableExists(QStringLiteral("DVIG_TOV"))) {
        // The day before the first document, so that opening stock precedes all receipts and
        // sales: a first document on 1 March 2024 gives 29 February. Without documents it is
        // yesterday. Cash days and money rows have no influence on it.
        const QDate day = (firstDocument_.isValid() ? firstDocument_ : QDate::currentDate()).addDays(-1);
        auto st = db_.prepare(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, STAMP) "
                                             "VALUES (?1, ?2, ?3, ?4, 'OPEN', ?5)"));
        const QString stamp = ledgerStampNow();
        for (const Good &g : goods_) {
            if (g.opening == 0)
                continue;
            // Only the opening quantity goes in here, without the movements, valued at the
            // purchase price.
            insert(st, {day, g.id, double(g.opening), g.pricePrih, stamp});
        }
    }
    // Header totals as the sales rule's summing query gives them, then the total in words.
    db_.exec(QStringLiteral(
        "UPDATE DOC_SALE SET DOC_SUMMA = s.A, DOC_NDS = s.B, DOC_ALL_SUMMA = s.C, DOC_NALOG = s.D "
        "FROM (SELECT ID_SALE, SUM(SUMMA) AS A, SUM(SUMMA_NDS) AS B, SUM(ALL_SUMMA) AS C, SUM(SUMMA_NALOG) AS D "
        "FROM TOV_SALE GROUP BY ID_SALE) AS s WHERE DOC_SALE.ID_SALE = s.ID_SALE"));
    // The totals are read into memory and the SELECT is closed before the updates start, so
    // DOC_SALE isn't changed while it is being read.
    std::vector<std::pair<qint64, double>> totals;
    {
        auto st = db_.prepare(QStringLiteral("SELECT ID_SALE, DOC_SUMMA FROM DOC_SALE"));
        while (st.step())
            totals.emplace_back(st.int64(0), st.value(1).toDouble());
    }
    auto st = db_.prepare(QStringLiteral("UPDATE DOC_SALE SET SUMMA_STRING = ?1 WHERE ID_SALE = ?2"));
    for (const auto &[id, total] : totals) {
        // The words spell DOC_SUMMA, the sum of the lines' SUMMA, and are cut to 200 characters
        // for the column. A NULL total, as a sale without lines may have, is read as 0.
        st.bind(1, fieldtext::cutToWidth(AmountInWords(total), 200));
        st.bind(2, id);
        st.run();
        st.reset();
    }
}

} // namespace varnok::cli
