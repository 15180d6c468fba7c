#include "GoodsImport.h"

#include "Database.h"

#include <QHash>
#include <QVariant>
#include <cmath>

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
    QString out;
    for (QChar c : s.toLower()) {
        if (c.isSpace() || c == u'.')
            continue;
        out += c == u'ё' ? u'е' : c;
    }
    return out;
}

QString textOf(const sheet::Row &row, int col)
{
    if (col < 0 || size_t(col) >= row.cells.size())
        return {};
    const sheet::Cell &c = row.cells[size_t(col)];
    return c.kind == sheet::Cell::Kind::Text || c.kind == sheet::Cell::Kind::Number ? c.text.trimmed() : QString();
}

const sheet::Cell *cellOf(const sheet::Row &row, int col)
{
    return col >= 0 && size_t(col) < row.cells.size() ? &row.cells[size_t(col)] : nullptr;
}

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

struct Good {
    int row = 0;
    qint64 id = 0; // the product the code names; 0: a new one
    QString code, name, unit;
    QVariant pricePrih, priceRash;
};

qint64 scalar(Database &db, const QString &sql, qint64 bound)
{
    auto st = db.prepare(sql);
    st.bind(1, bound);
    return st.step() ? st.int64(0) : -1;
}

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
    if (!elsewhere.isEmpty()) {
        // A code names its product wherever it is; the import changes its details, not its place.
        constexpr int named = 10;
        QStringList shown = elsewhere.mid(0, named);
        if (elsewhere.size() > named)
            shown << QStringLiteral("и ещё %1").arg(elsewhere.size() - named);
        text = QStringLiteral("Из них в других группах: %1 — %2; %3 в своих группах, в эту не переносятся.")
                    .arg(elsewhere.size())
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
    GoodsImportResult res;
    if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM SKLAD WHERE ID_SKLAD = ?1"), warehouse) != 1) {
        res.problems << QStringLiteral("Нет склада с кодом %1.").arg(warehouse);
        return res;
    }
    const qint64 owner = scalar(db, QStringLiteral("SELECT ID_SKLAD FROM \"GROUP\" WHERE ID_KATEG = ?1"), group);
    if (owner != warehouse) {
        res.problems << (owner < 0 ? QStringLiteral("Нет группы товаров с кодом %1.").arg(group)
                                   : QStringLiteral("Группа товаров %1 относится к другому складу.").arg(group));
        return res;
    }

    // The header: the first row that holds the name's title.
    int cols[ColCount];
    size_t header = rows.size();
    for (size_t r = 0; r < rows.size() && r < size_t(headerSearch) && header == rows.size(); ++r) {
        std::fill(std::begin(cols), std::end(cols), -1);
        for (size_t c = 0; c < rows[r].cells.size(); ++c) {
            const QString text = normalized(textOf(rows[r], int(c)));
            for (int k = 0; k < ColCount; ++k)
                if (cols[k] < 0 && titleOf(k, text))
                    cols[k] = int(c);
        }
        if (cols[Name] >= 0)
            header = r;
    }
    if (header == rows.size()) {
        res.problems << QStringLiteral("Не найдена строка заголовка со столбцом «%1».").arg(QString::fromUtf8(titles[Name]));
        return res;
    }
    QStringList missing;
    for (int k = 0; k < ColCount; ++k)
        if (cols[k] < 0)
            missing << QStringLiteral("«%1»").arg(QString::fromUtf8(titles[k]));
    if (!missing.isEmpty()) {
        res.problems << QStringLiteral("Строка %1: нет столбцов %2.").arg(rows[header].number).arg(missing.join(QStringLiteral(", ")));
        return res;
    }

    const TableDef &tovar = db.tableDef(QStringLiteral("TOVAR"));
    const int codeWidth = tovar.field(QStringLiteral("SHIFR"))->size,
              nameWidth = tovar.field(QStringLiteral("NAME_TOVAR"))->size,
              unitWidth = tovar.field(QStringLiteral("ED_IZM"))->size;
    // The codes already in the book: a code names its product, once.
    QHash<QString, qint64> known;
    QHash<QString, int> ambiguous;
    QHash<qint64, QString> otherGroup; // product -> the name of the group it is in, when not this one
    {
        auto st = db.prepare(QStringLiteral(
            "SELECT t.SHIFR, t.ID_TOVAR, t.ID_KATEG, g.NAME_KATEG FROM TOVAR t LEFT JOIN \"GROUP\" g ON g.ID_KATEG = t.ID_KATEG "
            "WHERE t.SHIFR IS NOT NULL AND t.SHIFR <> ''"));
        while (st.step()) {
            const QString code = st.value(0).toString().trimmed();
            if (known.contains(code))
                ++ambiguous[code];
            known.insert(code, st.int64(1));
            if (st.value(2).isNull() || st.int64(2) != group)
                otherGroup.insert(st.int64(1), st.value(3).toString());
        }
    }
    QHash<QString, int> seen; // code -> row of the file that has it
    std::vector<Good> goods;
    goods.reserve(rows.size() - header);
    for (size_t r = header + 1; r < rows.size(); ++r) {
        const sheet::Row &row = rows[r];
        if (blank(row))
            continue;
        Good g;
        g.row = row.number;
        g.code = textOf(row, cols[Code]);
        g.name = textOf(row, cols[Name]);
        g.unit = textOf(row, cols[Unit]);
        QStringList why;
        for (int k : {Code, Name, Unit})
            if (const sheet::Cell *c = cellOf(row, cols[k]); c && c->kind == sheet::Cell::Kind::Error)
                why << QStringLiteral("%1: %2").arg(QString::fromUtf8(titles[k]), c->text);
        if (g.name.isEmpty() && why.isEmpty())
            why << QStringLiteral("пустое наименование");
        const struct {
            const QString &text;
            int width;
            int col;
        } widths[] = {{g.code, codeWidth, Code}, {g.name, nameWidth, Name}, {g.unit, unitWidth, Unit}};
        for (const auto &w : widths)
            if (w.text.size() > w.width)
                why << QStringLiteral("%1 длиннее %2 знаков").arg(QString::fromUtf8(titles[w.col])).arg(w.width);
        for (auto [col, out] : {std::pair{int(PricePrih), &g.pricePrih}, std::pair{int(PriceRash), &g.priceRash}}) {
            QString bad;
            if (!priceOf(row, cols[col], out, &bad))
                why << QStringLiteral("%1: %2").arg(QString::fromUtf8(titles[col]), bad);
        }
        if (!g.code.isEmpty()) {
            if (const auto it = seen.constFind(g.code); it != seen.cend())
                why << QStringLiteral("шифр %1 уже был в строке %2").arg(g.code).arg(it.value());
            else
                seen.insert(g.code, g.row);
            if (ambiguous.contains(g.code))
                why << QStringLiteral("шифр %1 есть у нескольких товаров").arg(g.code);
            g.id = known.value(g.code, 0);
        }
        if (!why.isEmpty()) {
            res.problems << QStringLiteral("Строка %1: %2.").arg(g.row).arg(why.join(QStringLiteral("; ")));
            continue;
        }
        (g.id ? res.updated : res.added)++;
        if (g.id && otherGroup.contains(g.id))
            res.elsewhere << QStringLiteral("шифр %1 (группа «%2»)").arg(g.code, otherGroup.value(g.id));
        goods.push_back(std::move(g));
    }
    if (!res.problems.isEmpty() || dryRun) {
        if (!res.problems.isEmpty()) {
            res.added = res.updated = 0;
            res.elsewhere.clear();
        }
        return res;
    }

    // An empty cell leaves what the product has; a new product gets it empty.
    Database::Action act(db);
    auto insert = db.prepare(QStringLiteral(
        "INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, ED_IZM, PRICE_PRIH, PRICE_RASH, OSTATOK) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)"));
    auto update = db.prepare(QStringLiteral(
        "UPDATE TOVAR SET NAME_TOVAR = ?1, ED_IZM = COALESCE(?2, ED_IZM), PRICE_PRIH = COALESCE(?3, PRICE_PRIH), "
        "PRICE_RASH = COALESCE(?4, PRICE_RASH) WHERE ID_TOVAR = ?5"));
    auto text = [](const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    for (const Good &g : goods) {
        if (g.id) {
            update.bind(1, g.name);
            update.bind(2, text(g.unit));
            update.bind(3, g.pricePrih);
            update.bind(4, g.priceRash);
            update.bind(5, g.id);
            update.run();
            update.reset();
        } else {
            insert.bind(1, g.name);
            insert.bind(2, group);
            insert.bind(3, text(g.code));
            insert.bind(4, text(g.unit));
            insert.bind(5, g.pricePrih);
            insert.bind(6, g.priceRash);
            insert.run();
            insert.reset();
        }
    }
    act.commit();
    res.stored = true;
    return res;
}

} // namespace varnok
