#include "GoodsImport.h"

#include "Database.h"

#include <QHash>
#include <QVariant>
#include <cmath>
#include <cstring>
#include <optional>

namespace varnok {
namespace {

enum Col { Code, Name, Unit, PricePrih, PriceRash, ColCount };
const char *const titles[ColCount] = {"Шифр", "Наименование товара", "Ед. изм.", "Цена закупочная",
                                      "Цена продажная"};
// Other titles each column is known by: the program's own grids and what price lists say.
const char *const otherTitles[ColCount][3] = {
    {"Код товара", nullptr, nullptr},
    {"Наименование", "Товар", nullptr},
    {"Единица измерения", "Ед.", nullptr},
    {"Цена зак.", "Цена закупки", nullptr},
    {"Цена прод.", "Цена продажи", nullptr},
};

bool titleOf(int col, const QString &normalizedText);
// The header is looked for in the first rows: a price list often has a title above it.
constexpr int headerSearch = 20;
// A price above this is no price but a slip of the keyboard.
constexpr double priceLimit = 1e12;

// A title as compared: case, "ё", blanks and dots do not count.
QString normalized(const QString &s)
{
    // "Ед. Изм." becomes "едизм", and so does "ед изм". Both sides of a comparison must pass
    // through here.
    QString out;
    for (QChar c : s.toLower()) {
        if (c.isSpace() || c == u'.')
            continue;
        out += c == u'ё' ? u'е' : c;
    }
    return out;
}

// A missing column, a short row and a cell that is neither text nor number all read as empty. An
// error cell does too, so callers look for errors separately.
QString textOf(const sheet::Row &row, int col)
{
    if (col < 0 || size_t(col) >= row.cells.size())
        return {};
    const sheet::Cell &c = row.cells[size_t(col)];
    return c.kind == sheet::Cell::Kind::Text || c.kind == sheet::Cell::Kind::Number ? c.text.trimmed() : QString();
}

// The pointer leads into the row itself and is good only as long as the row is; null means the row
// has no such cell.
const sheet::Cell *cellOf(const sheet::Row &row, int col)
{
    return col >= 0 && size_t(col) < row.cells.size() ? &row.cells[size_t(col)] : nullptr;
}

// An error cell makes the row count as filled, so it gets reported and not skipped.
bool blank(const sheet::Row &row)
{
    for (const sheet::Cell &c : row.cells)
        if (c.kind != sheet::Cell::Kind::Empty && !(c.kind == sheet::Cell::Kind::Text && c.text.trimmed().isEmpty()))
            return false;
    return true;
}

// A price: empty stays empty; a figure may have blanks between thousands and a decimal comma.
bool priceOf(const sheet::Row &row, int col, QVariant *out, QString *why)
{
    // True with a null *out means no price was given; false means *why holds the reason.
    const sheet::Cell *c = cellOf(row, col);
    *out = QVariant();
    if (!c || c->kind == sheet::Cell::Kind::Empty)
        return true;
    double v = 0;
    if (c->kind == sheet::Cell::Kind::Error) {
        *why = c->text;
        return false;
    }
    if (c->kind == sheet::Cell::Kind::Number) {
        v = c->number;
    } else {
        QString t;
        for (QChar ch : c->text)
            if (!ch.isSpace())
                t += ch == u',' ? u'.' : ch;
        if (t.isEmpty())
            return true;
        bool ok = false;
        v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            *why = QStringLiteral("«%1» — не число").arg(c->text.left(40));
            return false;
        }
    }
    if (v < 0) {
        *why = QStringLiteral("отрицательная цена");
        return false;
    }
    if (v > priceLimit) {
        *why = QStringLiteral("слишком большая цена");
        return false;
    }
    *out = std::round(v * 100.0) / 100.0; // prices are kept to the kopeck
    return true;
}

// Returns the first column of the first row, or -1 when there is no row, which the group check
// below relies on.
qint64 scalar(Database &db, const QString &sql, qint64 bound)
{
    auto st = db.prepare(sql);
    st.bind(1, bound);
    return st.step() ? st.int64(0) : -1;
}

// Codes to numbers, kept compactly: the codes as UTF-8 one after another, and a table of
// places into them. A million codes cost some tens of megabytes, not the hundreds that a hash
// of strings would.
class CodeIndex {
public:
    // The value kept for the code; nullptr when the code is not there.
    qint64 *find(QStringView code)
    {
        if (slots_.empty())
            return nullptr;
        const QByteArray key = code.toUtf8();
        const quint32 h = hashOf(key);
        for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot &s = slots_[i];
            if (s.offset == 0)
                return nullptr;
            if (s.hash == h && keyAt(s.offset) == QByteArrayView(key))
                return &s.value;
        }
    }
    // Keeps a code that is not there yet.
    void insert(QStringView code, qint64 value)
    {
        if ((count_ + 1) * 4 > slots_.size() * 3)
            grow();
        const QByteArray key = code.toUtf8();
        const quint32 h = hashOf(key);
        const auto length = quint32(key.size());
        const auto offset = quint32(codes_.size());
        codes_.append(reinterpret_cast<const char *>(&length), sizeof length);
        codes_.append(key);
        place(Slot{offset, h, value});
        ++count_;
    }

private:
    struct Slot {
        quint32 offset = 0; // where the code's length stands in codes_; 0: an empty slot
        quint32 hash = 0;
        qint64 value = 0;
    };
    static quint32 hashOf(const QByteArray &key) { return quint32(qHash(key)); }
    QByteArrayView keyAt(quint32 offset) const
    {
        quint32 length = 0;
        std::memcpy(&length, codes_.constData() + offset, sizeof length);
        return QByteArrayView(codes_.constData() + offset + sizeof length, qsizetype(length));
    }
    void place(const Slot &slot)
    {
        for (size_t i = slot.hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].offset == 0) {
                slots_[i] = slot;
                return;
            }
    }
    void grow()
    {
        if (codes_.isEmpty())
            codes_.append('\0'); // so that no code stands at 0
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<size_t>(1024, slots_.size() * 2)));
        for (const Slot &s : old)
            if (s.offset != 0)
                place(s);
    }

    QByteArray codes_;
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

// What a code already in the book says: its product, and two marks beside it.
constexpr qint64 inAnotherGroup = qint64(1) << 61, onSeveralGoods = qint64(1) << 62, productBits = inAnotherGroup - 1;

// Takes the rows as they are read: the header first, then each row checked and, unless a row
// was refused or only a dry run is asked, stored at once inside the one action of the import.
class GoodsImporter {
public:
    GoodsImporter(Database &db, qint64 warehouse, qint64 group, bool dryRun)
        : db_(db), group_(group), dryRun_(dryRun)
    {
        if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM SKLAD WHERE ID_SKLAD = ?1"), warehouse) != 1) {
            stop(QStringLiteral("Нет склада с кодом %1.").arg(warehouse));
            return;
        }
        const qint64 owner = scalar(db, QStringLiteral("SELECT ID_SKLAD FROM \"GROUP\" WHERE ID_KATEG = ?1"), group);
        if (owner != warehouse) {
            stop(owner < 0 ? QStringLiteral("Нет группы товаров с кодом %1.").arg(group)
                           : QStringLiteral("Группа товаров %1 относится к другому складу.").arg(group));
            return;
        }
        const TableDef &tovar = db.tableDef(QStringLiteral("TOVAR"));
        codeWidth_ = tovar.field(QStringLiteral("SHIFR"))->size;
        nameWidth_ = tovar.field(QStringLiteral("NAME_TOVAR"))->size;
        unitWidth_ = tovar.field(QStringLiteral("ED_IZM"))->size;
        // The codes already in the book: a code names its product, once.
        auto st = db.prepare(QStringLiteral("SELECT SHIFR, ID_TOVAR, ID_KATEG FROM TOVAR WHERE SHIFR IS NOT NULL AND SHIFR <> ''"));
        while (st.step()) {
            const QString code = st.value(0).toString().trimmed();
            const qint64 mark = st.value(2).isNull() || st.int64(2) != group ? inAnotherGroup : 0;
            if (qint64 *k = known_.find(code))
                *k = (st.int64(1) & productBits) | mark | onSeveralGoods; // the last one, as a hash would keep
            else
                known_.insert(code, (st.int64(1) & productBits) | mark);
        }
    }

    // False once the rest of the file need not be read.
    bool take(sheet::Row &&row)
    {
        if (stopped_)
            return false;
        if (!headed_)
            return takeHeader(row);
        if (blank(row))
            return true;
        check(row);
        return true;
    }

    GoodsImportResult finish(const QString &readError)
    {
        if (!readError.isEmpty())
            res_.problems.prepend(readError);
        else if (!headed_ && !stopped_)
            res_.problems << QStringLiteral("Не найдена строка заголовка со столбцом «%1».").arg(QString::fromUtf8(titles[Name]));
        insert_.reset();
        update_.reset();
        if (!res_.problems.isEmpty()) {
            act_.reset(); // undoes what was stored of the rows before the first bad one
            res_.added = res_.updated = res_.elsewhereCount = 0;
            res_.elsewhere.clear();
            return std::move(res_);
        }
        if (act_) {
            act_->commit();
            act_.reset();
        }
        res_.stored = !dryRun_;
        return std::move(res_);
    }

private:
    void stop(const QString &why)
    {
        res_.problems << why;
        stopped_ = true;
    }
    void problem(const QString &why)
    {
        if (res_.problems.size() < GoodsImportResult::listedProblems)
            res_.problems << why;
        else
            ++res_.unlistedProblems;
    }

    // The header: the first row of the first ones that holds the name's title.
    bool takeHeader(const sheet::Row &row)
    {
        std::fill(std::begin(cols_), std::end(cols_), -1);
        for (size_t c = 0; c < row.cells.size(); ++c) {
            const QString text = normalized(textOf(row, int(c)));
            for (int k = 0; k < ColCount; ++k)
                if (cols_[k] < 0 && titleOf(k, text))
                    cols_[k] = int(c);
        }
        if (cols_[Name] < 0) {
            if (++searched_ >= headerSearch)
                stop(QStringLiteral("Не найдена строка заголовка со столбцом «%1».").arg(QString::fromUtf8(titles[Name])));
            return !stopped_;
        }
        QStringList missing;
        for (int k = 0; k < ColCount; ++k)
            if (cols_[k] < 0)
                missing << QStringLiteral("«%1»").arg(QString::fromUtf8(titles[k]));
        if (!missing.isEmpty()) {
            stop(QStringLiteral("Строка %1: нет столбцов %2.").arg(row.number).arg(missing.join(QStringLiteral(", "))));
            return false;
        }
        headed_ = true;
        return true;
    }

    void check(const sheet::Row &row)
    {
        const QString code = textOf(row, cols_[Code]), name = textOf(row, cols_[Name]), unit = textOf(row, cols_[Unit]);
        QVariant pricePrih, priceRash;
        QStringList why;
        for (int k : {Code, Name, Unit})
            if (const sheet::Cell *c = cellOf(row, cols_[k]); c && c->kind == sheet::Cell::Kind::Error)
                why << QStringLiteral("%1: %2").arg(QString::fromUtf8(titles[k]), c->text);
        if (name.isEmpty() && why.isEmpty())
            why << QStringLiteral("пустое наименование");
        const struct {
            const QString &text;
            int width;
            int col;
        } widths[] = {{code, codeWidth_, Code}, {name, nameWidth_, Name}, {unit, unitWidth_, Unit}};
        for (const auto &w : widths)
            if (w.text.size() > w.width)
                why << QStringLiteral("%1 длиннее %2 знаков").arg(QString::fromUtf8(titles[w.col])).arg(w.width);
        for (auto [col, out] : {std::pair{int(PricePrih), &pricePrih}, std::pair{int(PriceRash), &priceRash}}) {
            QString bad;
            if (!priceOf(row, cols_[col], out, &bad))
                why << QStringLiteral("%1: %2").arg(QString::fromUtf8(titles[col]), bad);
        }
        qint64 id = 0, mark = 0;
        if (!code.isEmpty()) {
            if (const qint64 *at = seen_.find(code))
                why << QStringLiteral("шифр %1 уже был в строке %2").arg(code).arg(*at);
            else
                seen_.insert(code, row.number);
            if (const qint64 *k = known_.find(code)) {
                if (*k & onSeveralGoods)
                    why << QStringLiteral("шифр %1 есть у нескольких товаров").arg(code);
                id = *k & productBits;
                mark = *k;
            }
        }
        if (!why.isEmpty()) {
            problem(QStringLiteral("Строка %1: %2.").arg(row.number).arg(why.join(QStringLiteral("; "))));
            return;
        }
        (id ? res_.updated : res_.added)++;
        if (id && (mark & inAnotherGroup)) {
            if (res_.elsewhereCount++ < GoodsImportResult::namedElsewhere)
                res_.elsewhere << QStringLiteral("шифр %1 (группа «%2»)").arg(code, groupNameOf(id));
        }
        if (!dryRun_ && res_.problems.isEmpty())
            store(id, code, name, unit, pricePrih, priceRash);
    }

    QString groupNameOf(qint64 product)
    {
        auto st = db_.prepare(QStringLiteral(
            "SELECT g.NAME_KATEG FROM TOVAR t LEFT JOIN \"GROUP\" g ON g.ID_KATEG = t.ID_KATEG WHERE t.ID_TOVAR = ?1"));
        st.bind(1, product);
        return st.step() ? st.value(0).toString() : QString();
    }

    // An empty cell leaves what the product has; a new product gets it empty.
    void store(qint64 id, const QString &code, const QString &name, const QString &unit, const QVariant &pricePrih,
               const QVariant &priceRash)
    {
        if (!act_) {
            act_.emplace(db_);
            insert_.emplace(db_.prepare(QStringLiteral(
                "INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, ED_IZM, PRICE_PRIH, PRICE_RASH, OSTATOK) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)")));
            update_.emplace(db_.prepare(QStringLiteral(
                "UPDATE TOVAR SET NAME_TOVAR = ?1, ED_IZM = COALESCE(?2, ED_IZM), PRICE_PRIH = COALESCE(?3, PRICE_PRIH), "
                "PRICE_RASH = COALESCE(?4, PRICE_RASH) WHERE ID_TOVAR = ?5")));
        }
        auto text = [](const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); };
        if (id) {
            update_->bind(1, name);
            update_->bind(2, text(unit));
            update_->bind(3, pricePrih);
            update_->bind(4, priceRash);
            update_->bind(5, id);
            update_->run();
            update_->reset();
        } else {
            insert_->bind(1, name);
            insert_->bind(2, group_);
            insert_->bind(3, text(code));
            insert_->bind(4, text(unit));
            insert_->bind(5, pricePrih);
            insert_->bind(6, priceRash);
            insert_->run();
            insert_->reset();
        }
    }

    Database &db_;
    const qint64 group_;
    const bool dryRun_;
    GoodsImportResult res_;
    int cols_[ColCount] = {-1, -1, -1, -1, -1};
    int searched_ = 0;
    bool headed_ = false, stopped_ = false;
    int codeWidth_ = 0, nameWidth_ = 0, unitWidth_ = 0;
    CodeIndex known_, seen_; // codes in the book; codes of the file, by the row that had them
    std::optional<Database::Action> act_;
    std::optional<SqlStatement> insert_, update_;
};

bool titleOf(int col, const QString &text)
{
    if (text == normalized(QString::fromUtf8(titles[col])))
        return true;
    for (const char *t : otherTitles[col])
        if (t && text == normalized(QString::fromUtf8(t)))
            return true;
    return false;
}

} // namespace

QString GoodsImportResult::elsewhereNote(bool dryRun) const
{
    QString text;
    if (elsewhereCount > 0) {
        // A code names its product wherever it is; the import changes its details, not its place.
        QStringList shown = elsewhere.mid(0, namedElsewhere);
        if (elsewhereCount > shown.size())
            shown << QStringLiteral("и ещё %1").arg(elsewhereCount - shown.size());
        text = QStringLiteral("Из них в других группах: %1 — %2; %3 в своих группах, в эту не переносятся.")
                    .arg(elsewhereCount)
                    .arg(shown.join(QStringLiteral(", ")),
                         dryRun ? QStringLiteral("они останутся") : QStringLiteral("они остались"));
    }
    return text;
}

std::vector<std::pair<QString, QString>> goodsExportFields()
{
    return {{QStringLiteral("SHIFR"), QStringLiteral("Шифр")},
            {QStringLiteral("NAME_TOVAR"), QStringLiteral("Наименование товара")},
            {QStringLiteral("ED_IZM"), QStringLiteral("Ед. изм.")},
            {QStringLiteral("OSTATOK"), QStringLiteral("Остаток")},
            {QStringLiteral("PRICE_PRIH"), QStringLiteral("Цена зак.")},
            {QStringLiteral("PRICE_RASH"), QStringLiteral("Цена прод.")}};
}

GoodsImportResult importGoods(Database &db, const std::vector<sheet::Row> &rows, qint64 warehouse, qint64 group,
                              bool dryRun)
{
    GoodsImporter in(db, warehouse, group, dryRun);
    for (const sheet::Row &row : rows)
        if (!in.take(sheet::Row(row)))
            break;
    return in.finish({});
}

GoodsImportResult importGoodsFile(Database &db, const QString &fileName, qint64 warehouse, qint64 group, bool dryRun)
{
    GoodsImporter in(db, warehouse, group, dryRun);
    QString error;
    if (!sheet::readSheetFile(fileName, [&in](sheet::Row &&row) { return in.take(std::move(row)); }, &error) &&
        error.isEmpty())
        error = QStringLiteral("Не удалось прочитать файл «%1».").arg(fileName);
    return in.finish(error);
}

} // namespace varnok
