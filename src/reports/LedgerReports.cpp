// «Движение товара» and «Остатки на дату»: one statement over the ledger each, walked once as the
// layout goes; the quantity after each row is added up here, in the ledger's order.
#include "LedgerReports.h"

#include "Dat_mod1.h"
#include "Database.h"
#include "Dispatch.h"
#include "Forms.h"
#include "Graf_mod.h"
#include "LedgerKinds.h"
#include "Query.h"
#include "ReportLayout.h"
#include "SelPrintForm.h"
#include "TextMeasurer.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <optional>

namespace varnok {

using report::Band;
using report::Coord;
using report::FontSpec;
using report::HAlign;
using report::mm;

namespace {

const FontSpec ledgerPlain = report::font(QStringLiteral("Arial"), 9);
const FontSpec ledgerBold = report::font(QStringLiteral("Arial"), 9, true);
const FontSpec ledgerTitle = report::font(QStringLiteral("Arial"), 12, true);
// The dataset names serve as prefixes in the layout's field names, such as MovesQry.DATA; the
// readers below answer by field name and ignore the dataset.
const QString movesDataset = QStringLiteral("MovesQry");
const QString stockAtDataset = QStringLiteral("StockAtQry");
const QString openingTitle = QStringLiteral("Остаток на начало периода");

// Rows of one SELECT walked once. SQLite hands them out as it reads them; a server's result
// is kept in a held cursor there and read a page at a time (a spooled query), so a long report
// never holds its rows here.
class LedgerRows {
public:
    LedgerRows(Database &db, const QString &sql, const QVariantMap &params, const QStringList &columns)
        : columns_(columns)
    {
        // Without a server the statement is stepped directly and value() reads by position, so
        // `columns` must list the names in the order of the SELECT.
        if (!db.isServer()) {
            st_.emplace(db.prepare(sql));
            for (auto it = params.begin(); it != params.end(); ++it)
                st_->bind(it.key(), it.value());
            return;
        }
        query_ = std::make_unique<Query>(db, QStringLiteral("LedgerReportQry"));
        query_->setSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            query_->setParam(it.key(), it.value());
        // Spooling has to be asked for before open(); walk() may still give nothing, and then
        // next() and value() fall back to the query's own rows.
        query_->setSpooled(true);
        query_->open();
        walk_ = query_->walk();
        // Places are looked up once per run instead of once per cell. A name the result lacks
        // keeps -1 and reads as a null value.
        for (const QString &c : columns_)
            index_.push_back(walk_ ? walk_->fieldIndex(c) : -1);
    }
    bool next()
    {
        if (st_) {
            if (st_->step())
                return true;
            // Let go at the end: the connection hands the same statement to whoever prepares
            // this text next.
            st_.reset();
            // With st_ released and query_ never created on this path, done_ is what keeps later
            // calls to next() and value() from reaching a null query_.
            done_ = true;
            return false;
        }
        if (done_)
            return false;
        if (walk_)
            return walk_->next();
        // Not spooled after all: the query's own rows.
        if (!started_) {
            // The first call has to go to the first row with first(); calling next() at once would
            // skip that row.
            started_ = true;
            query_->first();
        } else {
            query_->next();
        }
        return !query_->eof();
    }
    // The column's value by its place in `columns`.
    QVariant value(int col) const
    {
        if (done_)
            return {};
        if (st_)
            return st_->value(col);
        if (walk_)
            return index_[size_t(col)] < 0 ? QVariant() : walk_->value(index_[size_t(col)]);
        const int at = query_->fieldIndex(columns_[col]);
        return at < 0 ? QVariant() : query_->currentValue(at);
    }

private:
    QStringList columns_;
    std::optional<SqlStatement> st_;
    std::unique_ptr<Query> query_;
    std::unique_ptr<QueryWalk> walk_;
    std::vector<int> index_;
    bool started_ = false, done_ = false;
};

// Takes a date as a date, a date with time, or ISO text, of which the first ten characters count:
// "2024-03-05 14:30:00" gives 5 March 2024. Null and unreadable text give an invalid date.
QDate dateOf(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

QString isoDate(const QDate &d) { return d.toString(Qt::ISODate); }

// The order here must match goodsSelect: an index in this list is also the column's place in the
// row and in MovesReader's `goods`.
const char *const goodsColumns[] = {"ID_SKLAD", "NAME_SKALD", "ID_KATEG", "NAME_KATEG",
                                    "ID_TOVAR", "NAME_TOVAR", "SHIFR",    "ED_IZM"};
constexpr int goodsColumnCount = int(std::size(goodsColumns));
const QString goodsSelect = QStringLiteral("S.ID_SKLAD, S.NAME_SKALD, K.ID_KATEG, K.NAME_KATEG, T.ID_TOVAR, "
                                           "T.NAME_TOVAR, T.SHIFR, T.ED_IZM");
const QString goodsJoin = QStringLiteral("JOIN \"GROUP\" K ON K.ID_KATEG = T.ID_KATEG JOIN SKLAD S ON S.ID_SKLAD = K.ID_SKLAD");
// Groups and products must come in unbroken runs, because a new heading starts whenever an id
// changes. ID_TOVAR comes last so that two products of the same name in one group do not mix their
// rows.
const QString goodsOrder = QStringLiteral("S.ID_SKLAD, K.ID_KATEG, T.NAME_TOVAR, T.ID_TOVAR");

// Builds the names in the order the statements select them: the goods columns first, then the
// report's own. The Col enums below count on the same order.
QStringList columnList(std::initializer_list<const char *> more)
{
    QStringList out;
    for (const char *c : goodsColumns)
        out << QLatin1String(c);
    for (const char *c : more)
        out << QLatin1String(c);
    return out;
}

// The match is case-sensitive, so the readers upper-case the field name before asking. -1 means
// the field is not a goods column and the reader must answer it itself.
int goodsField(const QString &name)
{
    for (int i = 0; i < goodsColumnCount; ++i)
        if (name == QLatin1String(goodsColumns[i]))
            return i;
    return -1;
}

// ---------------------------------------------------------------- layout

struct LedgerColumn {
    // The heading holds Cyrillic and is decoded as UTF-8, while the field and mask are read as
    // Latin-1 and must stay plain ASCII.
    const char *head;
    double width; // mm
    const char *field;
    const char *mask; // empty: text
    HAlign align;
};

// 277 mm: the landscape line.
const LedgerColumn movesColumns[] = {
    {"Дата", 22, "DATA", "", HAlign::Center},
    {"Документ", 50, "VID_NAME", "", HAlign::Left},
    {"№", 20, "N_DOC", "", HAlign::Center},
    {"Контрагент, примечание", 81, "NOTE", "", HAlign::Left},
    {"Приход", 26, "PRIHOD", "0.###", HAlign::Right},
    {"Расход", 26, "RASHOD", "0.###", HAlign::Right},
    {"Цена", 26, "PRICE", "0.00", HAlign::Right},
    {"Остаток", 26, "OSTATOK", "0.###", HAlign::Right},
};
// 190 mm: the portrait line.
const LedgerColumn stockAtColumns[] = {
    {"Шифр", 28, "SHIFR", "", HAlign::Left},
    {"Наименование", 80, "NAME_TOVAR", "", HAlign::Left},
    {"Ед. изм.", 14, "ED_IZM", "", HAlign::Center},
    {"Количество", 22, "KOLVO", "0.###", HAlign::Right},
    {"Цена закупки", 22, "PRICE", "0.00", HAlign::Right},
    {"Сумма", 24, "SUMMA", "0.00", HAlign::Right},
};

// The columns of one report.
struct LedgerColumns {
    const LedgerColumn *list;
    size_t count;
    const LedgerColumn &operator[](size_t i) const { return list[i]; }
    // The left edge of column i is the sum of the widths before it: in the moves table x(2) is 22
    // + 50 = 72 mm. An index at or past the end gives the full table width.
    Coord x(size_t i) const
    {
        double at = 0;
        for (size_t k = 0; k < i && k < count; ++k)
            at += list[k].width;
        return mm(at);
    }
    Coord w(size_t i) const { return mm(list[i].width); }
};
const LedgerColumns movesCols{movesColumns, std::size(movesColumns)};
const LedgerColumns stockAtCols{stockAtColumns, std::size(stockAtColumns)};

constexpr Coord ledgerRowH = mm(5), ledgerHeadH = mm(7);

// The band only grows here, so whatever was set higher stays. Heads at 7 mm with a height of 7 mm
// make the band at least 14 mm high.
void columnHeads(Band &b, const LedgerColumns &c, Coord y)
{
    for (size_t i = 0; i < c.count; ++i)
        b.addLabel(c.x(i), y, c.w(i), ledgerHeadH, QString::fromUtf8(c[i].head))
            .setFont(ledgerBold)
            .setAlign(HAlign::Center)
            .setWordWrap()
            .setFrame();
    b.height = std::max(b.height, y + ledgerHeadH);
}

// The cells take their places and widths from the same column list as the heads and the totals,
// which keeps the three in line when a width changes.
void detailRow(Band &b, const LedgerColumns &c, const QString &dataset)
{
    b.height = ledgerRowH;
    for (size_t i = 0; i < c.count; ++i) {
        report::Element &e = b.addField(c.x(i), 0, c.w(i), ledgerRowH,
                                        dataset + u'.' + QLatin1String(c[i].field))
                                 .setFont(ledgerPlain)
                                 .setFrame()
                                 .setAlign(c[i].align)
                                 .setMask(QString::fromLatin1(c[i].mask));
        if (!*c[i].mask && c[i].align == HAlign::Left)
            e.setAutoStretch(); // long names and parties wrap; the row's cells grow alike
    }
}

// The value starts 1 mm after the measured caption, and the right edge is returned so that the
// next pair on the line can be placed after it.
Coord captioned(Band &b, Coord x, Coord y, const QString &caption, const QString &formula, Coord valueW)
{
    const Coord w = report::labelWidth(ledgerBold, caption);
    b.addLabel(x, y, w, ledgerRowH, caption).setFont(ledgerBold);
    b.addExpression(x + w + mm(1), y, valueW, ledgerRowH, formula).setFont(ledgerBold).setAutoStretch();
    return x + w + mm(1) + valueW;
}

// The width is read from the page at once, so orientation and margins must be set before this
// call. PeriodLbl stays empty here; ledgerReportOf finds it by name and fills it.
void titleOf(report::Report &r, const QString &title)
{
    const Coord width = r.page.printableWidth();
    r.title.height = mm(15);
    r.title.addLabel(0, mm(1), width, mm(6), title).setFont(ledgerTitle).setAlign(HAlign::Center);
    r.title.addLabel(0, mm(8), width, mm(6), QString())
        .setName(QStringLiteral("PeriodLbl"))
        .setFont(ledgerBold)
        .setAlign(HAlign::Center);
}

// Shared by the product's header and its continuation on a new page, so that both have the same
// layout; `name` is an expression, which lets the continuation add its suffix.
void productHeading(Band &h, const QString &name)
{
    const QString q = movesDataset + u'.';
    Coord x = captioned(h, 0, mm(1), QStringLiteral("Товар:"), name, mm(140));
    x = captioned(h, x + mm(4), mm(1), QStringLiteral("Шифр:"), q + QStringLiteral("SHIFR"), mm(40));
    captioned(h, x + mm(4), mm(1), QStringLiteral("Ед. изм.:"), q + QStringLiteral("ED_IZM"), mm(20));
    columnHeads(h, movesCols, ledgerRowH + mm(2));
}

// A totals line: the caption over the columns before the first sum, the sums under theirs.
void sumsRow(Band &b, const LedgerColumns &c, Coord y, const QString &caption, const QString &dataset,
             std::initializer_list<const char *> summed, bool reset)
{
    // The names are compared by their characters, since equal literals need not share an address.
    auto isSummed = [&](const char *field) {
        for (const char *s : summed)
            if (qstrcmp(s, field) == 0)
                return true;
        return false;
    };
    size_t first = 0;
    // The caption covers the columns before the first summed one: 22 + 50 + 20 + 81 = 173 mm for
    // the moves, 166 mm for the stock. Were nothing summed, it would take the whole line.
    while (first < c.count && !isSummed(c[first].field))
        ++first;
    b.addLabel(0, y, c.x(first), ledgerRowH, caption).setFont(ledgerBold).setFrame();
    for (size_t i = first; i < c.count; ++i) {
        const Coord x = c.x(i), w = c.w(i);
        // Columns after the first sum that have none of their own, such as the price and the
        // balance of the moves, get an empty framed cell to keep the grid unbroken.
        if (!isSummed(c[i].field)) {
            b.addLabel(x, y, w, ledgerRowH, QString()).setFrame();
            continue;
        }
        // Group footers pass reset as true, so that each group's sum starts anew; the report's
        // closing total passes false.
        b.addExpression(x, y, w, ledgerRowH, QStringLiteral("SUM(%1.%2)").arg(dataset, QLatin1String(c[i].field)))
            .setFont(ledgerBold)
            .setFrame()
            .setAlign(HAlign::Right)
            .setMask(QString::fromLatin1(c[i].mask))
            .setResetAfterPrint(reset);
    }
    b.height = std::max(b.height, y + ledgerRowH);
}

// The ids are integers, so they can go into the statement as text. An empty list gives empty text,
// which stockAtSql replaces with NULL.
QString groupsList(const std::vector<qint64> &groups)
{
    QStringList ids;
    for (qint64 g : groups)
        ids << QString::number(g);
    return ids.join(u',');
}

QString dayText(const QDate &d) { return QLocale().toString(d, QLocale::ShortFormat); }

} // namespace

// The text is the window and job title and also the key ledgerReportOfKind compares with, so
// changing it changes which kinds are recognised.
QString ledgerReportKind(LedgerReport r)
{
    return r == LedgerReport::Moves ? QStringLiteral("Движение товара") : QStringLiteral("Остатки на дату");
}

// Matches the whole text exactly. No match means the kind belongs to some other report, which
// runLedgerReport passes on as false.
std::optional<LedgerReport> ledgerReportOfKind(const QString &kind)
{
    for (LedgerReport r : {LedgerReport::Moves, LedgerReport::StockAt})
        if (kind == ledgerReportKind(r))
            return r;
    return std::nullopt;
}

// The column is itself called SELECT, hence the quotes in the statement.
std::vector<qint64> markedWarehouses(Database &db)
{
    std::vector<qint64> ids;
    auto st = db.prepare(QStringLiteral("SELECT ID_SKLAD FROM SKLAD WHERE \"SELECT\" = 'Y' ORDER BY ID_SKLAD"));
    while (st.step())
        ids.push_back(st.int64(0));
    return ids;
}

// The choice is made for each warehouse apart: its marked groups, or all of them if none is
// marked. With groups 10 and 11 (11 marked) in one warehouse and 20 and 21 unmarked in another,
// the result is 11, 20, 21.
std::vector<qint64> stockAtGroups(Database &db, const std::vector<qint64> &warehouses)
{
    std::vector<qint64> out;
    auto st = db.prepare(QStringLiteral("SELECT ID_KATEG, SEL FROM \"GROUP\" WHERE ID_SKLAD = ?1 ORDER BY ID_KATEG"));
    for (qint64 w : warehouses) {
        std::vector<qint64> all, marked;
        st.bind(1, w);
        while (st.step()) {
            all.push_back(st.int64(0));
            if (st.value(1).toString() == u"Y")
                marked.push_back(st.int64(0));
        }
        // The one statement serves every warehouse, so it is reset before the next id is bound.
        st.reset();
        const std::vector<qint64> &take = marked.empty() ? all : marked;
        out.insert(out.end(), take.begin(), take.end());
    }
    return out;
}

report::Report movesReport()
{
    report::Report r;
    r.name = QStringLiteral("MovesRep");
    r.dataset = movesDataset;
    // Landscape with 10 mm margins leaves 277 mm of a 297 mm line, the sum of the widths in
    // movesColumns. It must be set before titleOf measures the page.
    r.page.landscape = true;
    r.page.setMargins(10, 10, 10, 10);
    r.printIfEmpty = true;
    titleOf(r, QStringLiteral("Движение товара"));
    const QString q = movesDataset + u'.';
    // All groups first: adding one moves the others.
    r.addGroup(q + QStringLiteral("ID_SKLAD"));
    // Groups go from the outermost inwards, in the same sequence as goodsOrder sorts the rows.
    r.addGroup(q + QStringLiteral("ID_KATEG"));
    r.addGroup(q + QStringLiteral("ID_TOVAR"));
    report::Group &sklad = r.groups[0], &kateg = r.groups[1], &tovar = r.groups[2];
    sklad.header.height = ledgerRowH + mm(1);
    captioned(sklad.header, 0, mm(1), QStringLiteral("Склад:"), q + QStringLiteral("NAME_SKALD"), mm(180));
    kateg.header.height = ledgerRowH + mm(1);
    captioned(kateg.header, 0, mm(1), QStringLiteral("Группа товаров:"), q + QStringLiteral("NAME_KATEG"), mm(180));
    productHeading(tovar.header, q + QStringLiteral("NAME_TOVAR"));
    // A product's table that runs onto a new page starts it with its name and heads again.
    productHeading(tovar.continued, q + QStringLiteral("NAME_TOVAR + ' (продолжение)'"));
    detailRow(r.detail, movesCols, movesDataset);
    // The opening quantity is not part of these sums, since the opening row has neither receipt
    // nor issue. An opening 5, receipts of 10 and issues of 3 close at 12.
    sumsRow(tovar.footer, movesCols, 0, QStringLiteral("Итого за период:"), movesDataset, {"PRIHOD", "RASHOD"}, true);
    // The quantity after the product's last row is the one after the period.
    const Coord last = movesCols.x(movesCols.count - 1), lastW = movesCols.w(movesCols.count - 1);
    tovar.footer.addLabel(0, ledgerRowH, last, ledgerRowH, QStringLiteral("Остаток на конец периода:"))
        .setFont(ledgerBold)
        .setFrame();
    tovar.footer.addField(last, ledgerRowH, lastW, ledgerRowH, q + QStringLiteral("OSTATOK"))
        .setFont(ledgerBold)
        .setFrame()
        .setAlign(HAlign::Right)
        .setMask(QStringLiteral("0.###"));
    // Set after sumsRow, which allowed for one line: two lines of 5 mm and a 3 mm gap before the
    // next product make 13 mm.
    tovar.footer.height = 2 * ledgerRowH + mm(3);
    return r;
}

report::Report stockAtReport()
{
    report::Report r;
    r.name = QStringLiteral("StockAtRep");
    r.dataset = stockAtDataset;
    // Portrait with 10 mm margins leaves 190 mm of a 210 mm line, the sum of the widths in
    // stockAtColumns.
    r.page.landscape = false;
    r.page.setMargins(10, 10, 10, 10);
    r.printIfEmpty = true;
    titleOf(r, QStringLiteral("Остатки на дату"));
    const QString q = stockAtDataset + u'.';
    r.addGroup(q + QStringLiteral("ID_SKLAD"));
    r.addGroup(q + QStringLiteral("ID_KATEG"));
    report::Group &sklad = r.groups[0], &kateg = r.groups[1];
    sklad.header.height = ledgerRowH + mm(1);
    captioned(sklad.header, 0, mm(1), QStringLiteral("Склад:"), q + QStringLiteral("NAME_SKALD"), mm(150));
    captioned(kateg.header, 0, mm(1), QStringLiteral("Группа товаров:"), q + QStringLiteral("NAME_KATEG"), mm(150));
    columnHeads(kateg.header, stockAtCols, ledgerRowH + mm(2));
    detailRow(r.detail, stockAtCols, stockAtDataset);
    // Only the amounts are totalled; quantities stand in each product's own unit and would not add
    // up to anything.
    sumsRow(kateg.footer, stockAtCols, 0, QStringLiteral("Итого по группе:"), stockAtDataset, {"SUMMA"}, true);
    // The gap is added after sumsRow because that takes the larger of the two heights: 1 mm set
    // beforehand would vanish in the row's 5 mm.
    kateg.footer.height += mm(1);
    sumsRow(sklad.footer, stockAtCols, 0, QStringLiteral("Итого по складу:"), stockAtDataset, {"SUMMA"}, true);
    sklad.footer.height += mm(2);
    sumsRow(r.summary, stockAtCols, 0, QStringLiteral("Всего:"), stockAtDataset, {"SUMMA"}, false);
    return r;
}

// The quantity is the sum of a product's movements up to and including the day, null if it had
// none; the price comes from the product's own row. An empty group list becomes IN (NULL), a valid
// condition that matches no row.
QString stockAtSql(const std::vector<qint64> &groups)
{
    return QStringLiteral("SELECT %1, T.PRICE_PRIH, (SELECT SUM(R.KOLVO) FROM DVIG_TOV R WHERE R.ID_TOVAR = T.ID_TOVAR "
                          "AND R.DATA_DVIG <= :D) AS KOLVO FROM TOVAR T %2 WHERE T.ID_KATEG IN (%3) ORDER BY %4")
        .arg(goodsSelect, goodsJoin, groups.empty() ? QStringLiteral("NULL") : groupsList(groups), goodsOrder);
}

// ---------------------------------------------------------------- the moves

struct MovesReader::State {
    State(Database &database, const QDate &f, const QDate &t) : db(database), from(f), to(t) {}
    // Held by reference, so the database must outlive the reader.
    Database &db;
    QDate from, to;
    std::unique_ptr<LedgerRows> rows;
    bool pending = false; // the source stands on a row not handed out yet
    // No product read yet. The first row's id differs from it, which makes advance() begin with an
    // opening row.
    qint64 product = -1;
    // The row handed out.
    bool onRow = false;
    // Copied once when a product begins and given out for every row of it.
    QVariant goods[goodsColumnCount];
    QDate date;
    QString vid, number, note;
    double quantity = 0, running = 0;
    QVariant price;

    // Places in the row after the goods columns, from 8 for Part to 14 for Note; they must follow
    // the SELECT in first().
    enum Col { Part = goodsColumnCount, Date, Quantity, Price, Vid, Number, Note };
    bool advance();
};

// Turns the source rows into printed ones, each product led by an opening row. Source rows 5 (part
// 0), +10 and -3 give balances 5, 15 and 12. A product whose only row is a move of +4 gives two
// rows: an opening 0 made up here, then the move with balance 4.
bool MovesReader::State::advance()
{
    // A pending row is used again without stepping the source; stepping would lose the product's
    // first move.
    if (!pending && !rows->next())
        return onRow = false;
    pending = false;
    onRow = true;
    const qint64 id = rows->value(goodsField(QStringLiteral("ID_TOVAR"))).toLongLong();
    const bool openingPart = rows->value(Part).toInt() == 0;
    if (id != product) {
        // A product begins with what it had before the period.
        product = id;
        for (int i = 0; i < goodsColumnCount; ++i)
            goods[i] = rows->value(i);
        // A product with no part 0 row had nothing, or a remainder too small to count, before the
        // period and starts from zero.
        running = openingPart ? rows->value(Quantity).toDouble() : 0;
        date = from;
        vid.clear();
        number.clear();
        note.clear();
        // Zero keeps the opening quantity out of both the receipt and the issue column, and so out
        // of their totals; it shows in the balance alone.
        quantity = 0;
        price = QVariant();
        // If the row just read was already a move, it stays pending and the next call hands it
        // out.
        pending = !openingPart;
        return true;
    }
    date = dateOf(rows->value(Date));
    vid = rows->value(Vid).toString();
    number = rows->value(Number).toString();
    note = rows->value(Note).toString();
    quantity = rows->value(Quantity).toDouble();
    price = rows->value(Price);
    // Issues carry a minus sign, so adding is enough for both directions. The sum is right only
    // while the rows come in the order of the statement.
    running += quantity;
    return true;
}

// Nothing is queried here; the statement runs in first(), which can be called again to start over.
MovesReader::MovesReader(Database &db, const QDate &from, const QDate &to)
    : d(std::make_unique<State>(db, from, to))
{
}

// Defined here because unique_ptr needs the complete State to delete it.
MovesReader::~MovesReader() = default;

bool MovesReader::first()
{
    // The rows before the period summed per product (part 0), then the period's rows (part 1).
    const QString marked = QStringLiteral("JOIN TOVAR G ON G.ID_TOVAR = R.ID_TOVAR WHERE G.\"SELECT\" = 'Y'");
    // Both ends of the period are inclusive, and earlier rows go into the opening sum, so no dated
    // row counts twice. PART sorts the opening before the moves, and ID_DVIG settles the order
    // within one date. The HAVING limit drops the tiny remainders of floating-point sums. Each use
    // of %4 ends in a WHERE condition, hence the AND after it.
    const QString sql =
        QStringLiteral("SELECT %1, M.PART, M.DATA_DVIG, M.KOLVO, M.PRICE, M.VID, %2 AS N_DOC, %3 AS NOTE FROM ("
                       "SELECT 1 AS PART, R.ID_TOVAR, R.DATA_DVIG, R.ID_DVIG, R.KOLVO, R.PRICE, R.VID, R.ID_DOC, R.ID_LINE "
                       "FROM STOCK_MOVES R %4 AND R.DATA_DVIG >= :FROM AND R.DATA_DVIG <= :TO "
                       "UNION ALL SELECT 0, R.ID_TOVAR, NULL, 0, SUM(R.KOLVO), NULL, NULL, NULL, NULL "
                       "FROM STOCK_MOVES R %4 AND R.DATA_DVIG < :FROM GROUP BY R.ID_TOVAR HAVING abs(SUM(R.KOLVO)) > 0.0000005"
                       ") M JOIN TOVAR T ON T.ID_TOVAR = M.ID_TOVAR %5 ORDER BY %6, M.PART, M.DATA_DVIG, M.ID_DVIG")
            .arg(goodsSelect, ledgerNumberSql(d->db), ledgerNoteSql(d->db), marked, goodsJoin, goodsOrder);
    // The old rows go first: assigning alone would prepare the same text while the previous
    // statement was still in use.
    d->rows.reset();
    d->rows = std::make_unique<LedgerRows>(
        d->db, sql, QVariantMap{{QStringLiteral("FROM"), isoDate(d->from)}, {QStringLiteral("TO"), isoDate(d->to)}},
        columnList({"PART", "DATA_DVIG", "KOLVO", "PRICE", "VID", "N_DOC", "NOTE"}));
    d->pending = false;
    // Without this a second run beginning with the product the last one ended on would get no
    // opening row and go on from the old balance.
    d->product = -1;
    return d->advance();
}

// The onRow check also covers a call before first(), when there are no rows to step yet, and calls
// after the end.
bool MovesReader::next() { return d->onRow && d->advance(); }

// Answers from the values advance() stored, never from the source, which may already stand on a
// row not handed out. An unknown field gives a null value.
QVariant MovesReader::value(const QString &, const QString &field) const
{
    if (!d->onRow)
        return {};
    const QString name = field.toUpper();
    if (const int g = goodsField(name); g >= 0)
        return d->goods[g];
    // The opening row has no date of its own and shows the first day of the period.
    if (name == u"DATA")
        return d->date;
    if (name == u"VID")
        return d->vid;
    if (name == u"VID_NAME")
        return d->vid.isEmpty() ? openingTitle : ledgerKindTitle(d->vid);
    if (name == u"N_DOC")
        return d->number;
    if (name == u"NOTE")
        return d->note;
    // An empty cell is empty text: a figure's mask prints nothing as 0.
    if (name == u"PRIHOD")
        return d->quantity > 0 ? QVariant(d->quantity) : QVariant(QString());
    // The sign is turned for print: a movement of -3 shows as an issue of 3. A movement of zero
    // leaves both columns empty.
    if (name == u"RASHOD")
        return d->quantity < 0 ? QVariant(-d->quantity) : QVariant(QString());
    // A missing price leaves the cell empty, while a price of zero is a figure and prints as 0.00.
    if (name == u"PRICE")
        return d->price.isNull() ? QVariant(QString()) : QVariant(d->price.toDouble());
    if (name == u"OSTATOK")
        return d->running;
    return {};
}

// ---------------------------------------------------------------- the stock at a date

struct StockAtReader::State {
    State(Database &database, std::vector<qint64> g, const QDate &d) : db(database), groups(std::move(g)), date(d) {}
    Database &db;
    std::vector<qint64> groups;
    QDate date;
    std::unique_ptr<LedgerRows> rows;
    bool onRow = false;
    double quantity = 0, price = 0;

    // Places 8 and 9, right after the goods columns, in the order of stockAtSql.
    enum Col { Price = goodsColumnCount, Quantity };
    bool advance()
    {
        while (rows && rows->next()) {
            // A product without movements up to that day has a null sum, which reads as 0 and is
            // passed over below.
            quantity = rows->value(Quantity).toDouble();
            // Goods with nothing on hand that day are left out; a quantity below zero shows.
            if (std::abs(quantity) < 0.0000005)
                continue;
            price = rows->value(Price).toDouble();
            return onRow = true;
        }
        return onRow = false;
    }
};

StockAtReader::StockAtReader(Database &db, std::vector<qint64> groups, const QDate &date)
    : d(std::make_unique<State>(db, std::move(groups), date))
{
}

StockAtReader::~StockAtReader() = default;

bool StockAtReader::first()
{
    // Released before the same statement is prepared again, as in MovesReader. With no groups the
    // reader then stays without rows, and next() and value() give nothing.
    d->rows.reset();
    d->onRow = false;
    if (d->groups.empty())
        return false;
    d->rows = std::make_unique<LedgerRows>(d->db, stockAtSql(d->groups), QVariantMap{{QStringLiteral("D"), isoDate(d->date)}},
                                           columnList({"PRICE_PRIH", "KOLVO"}));
    return d->advance();
}

bool StockAtReader::next() { return d->onRow && d->advance(); }

QVariant StockAtReader::value(const QString &, const QString &field) const
{
    if (!d->onRow)
        return {};
    const QString name = field.toUpper();
    // The goods columns can be read straight from the source here, because this reader never
    // stands ahead of the row it hands out.
    if (const int g = goodsField(name); g >= 0)
        return d->rows->value(g);
    if (name == u"KOLVO")
        return d->quantity;
    if (name == u"PRICE")
        return d->price;
    // Rounded to two decimals per row, so that the totals add up the amounts as printed: 1.234 at
    // 5.50 is 6.787 and counts as 6.79.
    if (name == u"SUMMA")
        return std::round(d->quantity * d->price * 100.0) / 100.0;
    return {};
}

// ---------------------------------------------------------------- runs

namespace {

// The stock is taken with the last day's movements included, hence the wording about the end of
// the day; `from` plays no part in it.
QString ledgerCaption(LedgerReport r, const QDate &from, const QDate &to)
{
    if (r == LedgerReport::StockAt)
        return QStringLiteral("на конец дня ") + dayText(to);
    return QStringLiteral("за период ") + dispatch::periodText(from, to, dispatch::Separator::OneBlank);
}

// The moves take their products from the marks in TOVAR and ignore `groups`; the stock ignores
// `from`. The groups are copied, so the caller's list serves for further readers.
std::unique_ptr<report::ReportDataReader> ledgerReader(Database &db, LedgerReport r, const QDate &from, const QDate &to,
                                                       const std::vector<qint64> &groups)
{
    if (r == LedgerReport::Moves)
        return std::make_unique<MovesReader>(db, from, to);
    return std::make_unique<StockAtReader>(db, groups, to);
}

report::Report ledgerReportOf(LedgerReport r, const QDate &from, const QDate &to)
{
    report::Report rep = r == LedgerReport::Moves ? movesReport() : stockAtReport();
    // The label is looked up by the name titleOf gave it and used without a check, so the two
    // names must stay the same.
    rep.element(QStringLiteral("PeriodLbl"))->text = ledgerCaption(r, from, to);
    return rep;
}

} // namespace

report::ReportDocument ledgerReportPages(Database &db, LedgerReport r, const QDate &from, const QDate &to,
                                         const std::vector<qint64> &groups)
{
    const report::Report rep = ledgerReportOf(r, from, to);
    // The job gets a bare pointer to the reader, so both the reader and the report must live until
    // layoutJob returns.
    const std::unique_ptr<report::ReportDataReader> reader = ledgerReader(db, r, from, to, groups);
    report::ReportJob job(rep, reader.get());
    job.title = ledgerReportKind(r);
    return layoutJob(job);
}

LedgerReportForm::LedgerReportForm(Database &db, LedgerReport r, const QDate &from, const QDate &to,
                                   std::vector<qint64> groups)
    : ReportForm(ledgerReportKind(r))
    , db_(db)
    , kind_(r)
    , from_(from)
    , to_(to)
    , groups_(std::move(groups))
    , report_(ledgerReportOf(r, from, to))
{
}

report::ReportJob LedgerReportForm::job()
{
    // Every job gets a new reader, which starts from the ledger as it is then. The previous reader
    // is destroyed here, so an earlier job must no longer be in use.
    reader_ = ledgerReader(db_, kind_, from_, to_, groups_);
    report::ReportJob j(report_, reader_.get());
    j.title = windowTitle();
    return j;
}

// False means only that the kind is not a ledger report. True says the kind was recognised, even
// if nothing was shown for want of the data module.
bool runLedgerReport(const QString &kind, const QDate &start, const QDate &end)
{
    const std::optional<LedgerReport> r = ledgerReportOfKind(kind);
    if (!r)
        return false;
    if (!DataModule4)
        return true;
    Database &db = DataModule4->database();
    std::vector<qint64> groups;
    if (*r == LedgerReport::StockAt) {
        // The warehouse the selection window stands on; without the window, the marked ones.
        std::vector<qint64> warehouses;
        // The table must be open and not empty before its current row is asked for the warehouse
        // id.
        if (SelPrintForm && SelPrintForm->isVisible() && DataModule2 && DataModule2->SkaldTable->active() &&
            !DataModule2->SkaldTable->isEmpty())
            warehouses.push_back(DataModule2->SkaldTable->fieldByName(u"ID_SKLAD").asInteger());
        else
            warehouses = markedWarehouses(db);
        // This list may come out empty; the report then has no rows but still prints, as
        // printIfEmpty is set.
        groups = stockAtGroups(db, warehouses);
    }
    LedgerReportForm form(db, *r, start, end, std::move(groups));
    form.preview();
    return true;
}

} // namespace varnok
