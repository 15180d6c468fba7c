#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace varnok {

enum class FieldType { AutoInc, Integer, String, Float, Money, Date, Memo };

// What the layer and the grids know of one column besides its stored value.
struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;            // characters, for String
    QString displayFormat;   // e.g. "0.00"; empty: the type's default
    QString editMask;        // "!99/99/00;1;_" for masked dates
    bool readOnly = false;   // autoincrement keys
    bool russianCollation = false;
    // Written only by the program's own rules and statements (stock, totals, cash-day values,
    // selection marks): the rule computes it afresh inside its action, so a post does not
    // refuse a row because another action changed such a column since it was read.
    bool keptByRules = false;

    bool isNumeric() const {
        return type == FieldType::Integer || type == FieldType::AutoInc ||
               type == FieldType::Float || type == FieldType::Money;
    }
};

struct IndexDef {
    QString name;
    QStringList fields;
};

struct TableDef {
    QString name;            // canonical stored name, e.g. "TOVAR"
    QString displayName;     // how users know it, e.g. "TOVAR.db"
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;

    const FieldDef *field(const QString &fieldName) const {
        for (const auto &f : fields)
            if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    }
};

// The set of tables the layer validates against and takes field metadata from.
class SchemaProvider {
public:
    virtual ~SchemaProvider() = default;
    virtual const TableDef *table(const QString &canonicalName) const = 0;
};

// "TOVAR.db", "Tovar.DB", "\"Group\"" and "TOVAR" all name one table.
QString canonicalTableName(const QString &name);

} // namespace varnok
