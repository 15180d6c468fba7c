/*
 * Describes the tables for the firm's further details and for the unit and country books, fills
 * the books at first, and turns what users type into rates and codes. Rates are stored as text:
 * parseRate checks them when a detail row is posted and reads them again when the default sale
 * rates are asked for. A null rate means no tax and is kept apart from 0 percent. CodeBooks reads
 * both books into memory by load, and its lookups compare normalised spellings, so they find
 * nothing before that call.
 */
#include "FirmDetails.h"

#include "Database.h"
#include "DataSource.h"
#include "Table.h"

#include <QLocale>

namespace varnok {

namespace {

// Only an AutoInc field gets the flag before the last one; ru is set for the name columns of the
// two code books.
FieldDef field(const char *n, FieldType type, int size = 0, bool ru = false)
{
    return {QString::fromLatin1(n), type, size, {}, {}, type == FieldType::AutoInc, ru};
}

struct Code {
    const char *code, *name;
};

// The units the goods of a Russian shop are counted in, with their national symbols.
const Code units[] = {{"796", "шт"},   {"166", "кг"},  {"163", "г"},    {"112", "л"},
                      {"006", "м"},    {"055", "м²"},  {"778", "упак"}, {"728", "пач"},
                      {"839", "компл"}, {"715", "пар"}, {"168", "т"}};

// Russia and the countries its goods come from most often, by their short names.
const Code countries[] = {
    {"643", "Россия"},     {"112", "Беларусь"},   {"398", "Казахстан"},   {"051", "Армения"},
    {"417", "Киргизия"},   {"860", "Узбекистан"}, {"762", "Таджикистан"}, {"031", "Азербайджан"},
    {"268", "Грузия"},     {"498", "Молдова"},    {"804", "Украина"},     {"156", "Китай"},
    {"392", "Япония"},     {"410", "Корея, Республика"}, {"356", "Индия"}, {"704", "Вьетнам"},
    {"764", "Таиланд"},    {"792", "Турция"},     {"364", "Иран"},        {"376", "Израиль"},
    {"818", "Египет"},     {"276", "Германия"},   {"380", "Италия"},      {"250", "Франция"},
    {"724", "Испания"},    {"616", "Польша"},     {"203", "Чехия"},       {"246", "Финляндия"},
    {"752", "Швеция"},     {"528", "Нидерланды"}, {"056", "Бельгия"},     {"040", "Австрия"},
    {"756", "Швейцария"},  {"826", "Соединенное Королевство"}, {"840", "США"}};

// A book that already holds rows (the user's, or a copy's) is left as it is.
void fill(Database &db, const char *table, const char *codeField, const char *nameField, const Code *rows, size_t n)
{
    {
        // The inner block ends this probing statement before the insert is prepared.
        auto any = db.prepare(QStringLiteral("SELECT 1 FROM \"%1\" LIMIT 1").arg(QLatin1String(table)));
        if (any.step())
            return;
    }
    // Table and column names cannot be bound as parameters, so they are put into the text; they
    // come from the constants in firstRows. The rows themselves are bound.
    auto st = db.prepare(QStringLiteral("INSERT INTO \"%1\" (\"%2\", \"%3\") VALUES (?1, ?2)")
                             .arg(QLatin1String(table), QLatin1String(codeField), QLatin1String(nameField)));
    for (size_t i = 0; i < n; ++i) {
        st.bind(1, QString::fromLatin1(rows[i].code));
        // The names are Cyrillic and need UTF-8; the codes are plain digits, for which Latin-1 is
        // enough.
        st.bind(2, QString::fromUtf8(rows[i].name));
        st.step();
        // The statement is prepared once and has to be reset before the next row is bound.
        st.reset();
    }
}

void firstRows(Database &db)
{
    // Each book is tested by itself, so rows in one do not keep the other from being filled.
    fill(db, "OKEI", "KOD_OKEI", "NAME_OKEI", units, std::size(units));
    fill(db, "OKSM", "KOD_OKSM", "NAME_OKSM", countries, std::size(countries));
}

} // namespace

SchemaFeature firmDetailsFeature()
{
    SchemaFeature f;
    f.title = QStringLiteral("реквизиты фирмы и классификаторы ОКЕИ, ОКСМ");
    using T = FieldType;
    // The rates are strings because they hold «без НДС» as well as a number. ID_FIRMA is indexed
    // since details are looked up by firm.
    f.tables.push_back({"FIRMA_DOP", "FIRMA_DOP.db",
                        {field("ID_FIRMA_DOP", T::AutoInc), field("ID_FIRMA", T::Integer), field("KPP", T::String, 9),
                         field("DOLZHNOST", T::String, 60), field("PEREDAL_DOLZH", T::String, 60),
                         field("PEREDAL", T::String, 60), field("IP", T::String, 1), field("SVID_IP", T::String, 150),
                         field("STAVKA_NDS", T::String, 10), field("STAVKA_NP", T::String, 10)},
                        {{QStringLiteral("FIRMA_DOP_ID_FIRMA"), {QStringLiteral("ID_FIRMA")}}}});
    f.tables.push_back({"OKEI", "OKEI.db",
                        {field("ID_OKEI", T::AutoInc), field("KOD_OKEI", T::String, 3),
                         field("NAME_OKEI", T::String, 20, true)},
                        {}});
    f.tables.push_back({"OKSM", "OKSM.db",
                        {field("ID_OKSM", T::AutoInc), field("KOD_OKSM", T::String, 3),
                         field("NAME_OKSM", T::String, 60, true)},
                        {}});
    f.firstRows = firstRows;
    // Names the tables that firstRows fills; FIRMA_DOP gets no rows there and is not listed.
    f.seeded = {QStringLiteral("OKEI"), QStringLiteral("OKSM")};
    return f;
}

// Returns whether the text is understood and, apart from that, the rate. Empty text and «без НДС»
// are valid with a null rate, «0» is valid with 0.0, and «abc» is invalid, also with a null rate,
// so a caller that must tell a mistake from no tax has to look at valid.
TypedRate parseRate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(QStringLiteral("без НДС"), Qt::CaseInsensitive) == 0
        || t.compare(QStringLiteral("без налога"), Qt::CaseInsensitive) == 0)
        return {true, QVariant()};
    QString n = t;
    if (n.endsWith(u'%'))
        n.chop(1);
    // Trimmed again after the percent sign is cut, so «7,5 %» becomes 7.5. The comma is replaced
    // because the C locale reads a point as the decimal sign.
    n = n.trimmed().replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(n, &ok);
    // The range is 0 up to but not including 100: 99.9 passes, 100 and -1 do not.
    if (!ok || v < 0 || v >= 100)
        return {false, QVariant()};
    return {true, QVariant(v)};
}

void installFirmDetailsRules(Table &dop)
{
    dop.OnNewRecord = [](Dataset &d) {
        // Written in the system's locale; a decimal comma is no trouble, as parseRate accepts it
        // when the row is posted.
        d.fieldByName(u"STAVKA_NDS").setAsString(QLocale::system().toString(defaultVatRate));
    };
    dop.BeforePost = [](Dataset &d) {
        // Throwing here stops the post. A rate left empty passes, because parseRate takes it as no
        // tax.
        for (const char16_t *name : {u"STAVKA_NDS", u"STAVKA_NP"}) {
            const QString text = d.fieldByName(name).asString();
            if (!parseRate(text).valid)
                throw DataError(QStringLiteral("Ставка «%1» не понята: укажите число процентов (22, 10, 0) "
                                               "или «без НДС»")
                                    .arg(text));
        }
    };
}

QString vatRateText(const QVariant &rate)
{
    if (!rate.isValid() || rate.isNull())
        return QStringLiteral("без НДС");
    // Six significant digits without trailing zeros: 20.0 is shown as 20%, while a rate of 0 is
    // shown as 0% and not as «без НДС».
    return QLocale::system().toString(rate.toDouble(), 'g', 6) + u'%';
}

SaleRates defaultSaleRates(Database &db)
{
    // This pair, the default VAT and no second tax, is the answer when the details table is absent
    // or the marked firm has no row in it.
    SaleRates r{QVariant(defaultVatRate), QVariant()};
    if (!db.tableExists(QStringLiteral("FIRMA_DOP")))
        return r;
    // Takes the firm marked '+'; of several detail rows the one with the lowest key counts.
    auto st = db.prepare(QStringLiteral(
        "SELECT D.STAVKA_NDS, D.STAVKA_NP FROM FIRMA F JOIN FIRMA_DOP D ON D.ID_FIRMA = F.rowid "
        "WHERE F.SEL = '+' ORDER BY D.ID_FIRMA_DOP LIMIT 1"));
    if (!st.step())
        return r;
    // A stored row says what the user chose: an empty rate there is «без НДС».
    r.nds = parseRate(st.value(0).toString()).rate;
    r.nalog = parseRate(st.value(1).toString()).rate;
    return r;
}

// Gives different spellings of a unit one key: «Шт.» becomes «шт», and «м2» and «М ²» both become
// «м²». Book names and typed text both pass through here, so a change applies to the two sides
// alike.
QString CodeBooks::unitKey(const QString &unit)
{
    QString k = unit.trimmed().toLower();
    k.remove(u'.');
    k.remove(u' ');
    k.replace(QStringLiteral("2"), QStringLiteral("²"));
    k.replace(QStringLiteral("3"), QStringLiteral("³"));
    return k;
}

QString CodeBooks::countryKey(const QString &name)
{
    QString k = name.trimmed().toLower();
    // Done after lowering the case, so «Ё» is covered too; simplified then reduces inner runs of
    // spaces to one.
    k.replace(u'ё', u'е');
    k.remove(u'.');
    return k.simplified();
}

void CodeBooks::load(Database &db)
{
    // Cleared before the table check, so a reload from a database without the books leaves no
    // codes of the former one.
    units_.clear();
    countryCodes_.clear();
    countryNames_.clear();
    if (!db.tableExists(QStringLiteral("OKEI")) || !db.tableExists(QStringLiteral("OKSM")))
        return;
    {
        // The first row of a name wins, so a code the user added later never hides a seeded one.
        auto st = db.prepare(QStringLiteral("SELECT KOD_OKEI, NAME_OKEI FROM OKEI ORDER BY ID_OKEI"));
        while (st.step()) {
            const QString key = unitKey(st.value(1).toString());
            if (!key.isEmpty() && !units_.contains(key))
                units_.insert(key, {st.value(0).toString().trimmed(), st.value(1).toString().trimmed()});
        }
    }
    auto st = db.prepare(QStringLiteral("SELECT KOD_OKSM, NAME_OKSM FROM OKSM ORDER BY ID_OKSM"));
    while (st.step()) {
        const QString code = st.value(0).toString().trimmed();
        const QString name = st.value(1).toString().trimmed();
        const QString key = countryKey(name);
        if (!key.isEmpty() && !countryCodes_.contains(key))
            countryCodes_.insert(key, code);
        // The two maps are filled independently: a second spelling under a known code still finds
        // that code, but the name given back is the first one stored.
        if (!code.isEmpty() && !countryNames_.contains(code))
            countryNames_.insert(code, name);
    }
}

CodeBooks::Unit CodeBooks::unit(const QString &typed) const
{
    const auto it = units_.constFind(unitKey(typed));
    // «шт.» gives 796 with the book's name «шт»; an unknown unit keeps its typed text and has an
    // empty code.
    return it == units_.constEnd() ? Unit{QString(), typed.trimmed()} : *it;
}

CodeBooks::Country CodeBooks::country(const QString &typed) const
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return {};
    bool digits = !t.isEmpty();
    for (QChar c : t)
        digits = digits && c.isDigit();
    if (digits) {
        // Codes have three digits with leading zeros, so a typed 51 becomes 051 and finds
        // «Армения». A code not in the book is returned with an empty name.
        const QString code = t.rightJustified(3, u'0');
        return {code, countryNames_.value(code, QString())};
    }
    const QString code = countryCodes_.value(countryKey(t));
    // A known country is returned in the book's spelling, so «россия» gives 643 and «Россия»; an
    // unknown one keeps the typed text with no code.
    return {code, code.isEmpty() ? t : countryNames_.value(code, t)};
}

} // namespace varnok
