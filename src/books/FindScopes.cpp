/*
 * Describes to the find bars what they search, and looks goods up by code. A scope is data with
 * callbacks: the table and fields, an SQL condition with the value for its :SCOPE, and steps that
 * take the list's own datasets to the row found or back to where they stood. Goods are limited to
 * the warehouse current in DataModule2, which is read at the time of each call; a book scope has
 * no condition.
 */
#include "FindScopes.h"
#include "DBGrid.h"
#include "Dat_mod1.h"
#include <QLineEdit> // before DBGrid.h, which keeps a pointer to its editor

#include <QVBoxLayout>

namespace varnok::books {

namespace {

const QString inWarehouse = QStringLiteral(
    "\"ID_KATEG\" IN (SELECT \"ID_KATEG\" FROM \"GROUP\" WHERE \"ID_SKLAD\" = :SCOPE)");

// An invalid value stands for no warehouse: no data module, or its table closed or empty.
// productByCode then returns no match without running its query.
QVariant currentWarehouse() {
    Dataset *sklad = DataModule2 ? DataModule2->SkaldTable : nullptr;
    if (!sklad || !sklad->active() || sklad->isEmpty())
        return {};
    return sklad->fieldByName(u"ID_SKLAD").value();
}

} // namespace

// If the group is not found, && leaves the goods where they are and the result is false.
bool goToProduct(qint64 group, qint64 id) {
    if (!DataModule2)
        return false;
    return DataModule2->KategTable->moveToRowId(group) && DataModule2->TovarTable->moveToRowId(id);
}

FindScope goodsScope() {
    FindScope s;
    s.table = QStringLiteral("TOVAR.db");
    s.nameField = QStringLiteral("NAME_TOVAR");
    s.codeField = QStringLiteral("SHIFR");
    s.condition = inWarehouse;
    s.scopeValue = currentWarehouse;
    s.follows = []() -> DataSource * { return DataModule2 ? DataModule2->SkladSr : nullptr; };
    s.settle = [](Dataset &found) {
        return goToProduct(found.fieldByName(u"ID_KATEG").asInteger(), found.currentRowId());
    };
    // The group and the product: the search moves both.
    s.remember = []() -> std::function<void()> {
        if (!DataModule2 || !DataModule2->KategTable->active() || !DataModule2->TovarTable->active())
            return {};
        const qint64 group = DataModule2->KategTable->currentRowId();
        const qint64 id = DataModule2->TovarTable->currentRowId();
        // Row ids are kept, not row positions, and DataModule2 is tested again when the step back
        // runs; a zero id is skipped.
        return [group, id] {
            if (DataModule2 && group && DataModule2->KategTable->moveToRowId(group) && id)
                DataModule2->TovarTable->moveToRowId(id);
        };
    };
    return s;
}

FindScope bookScope(const QString &table, const QString &nameField) {
    FindScope s;
    s.table = table;
    s.nameField = nameField;
    return s;
}

QWidget *findColumn(FindBar *bar, DBGrid *list) {
    auto *column = new QWidget;
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    v->addWidget(bar);
    v->addWidget(list, 1);
    // Equal limits mean a fixed width: a list fixed at 190 gives that width to the column and then
    // stretches inside it.
    if (list->minimumWidth() == list->maximumWidth()) { // a list of fixed width keeps it
        column->setFixedWidth(list->maximumWidth());
        list->setMinimumWidth(0);
        list->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    return column;
}

CodeMatch productByCode(const QString &code) {
    CodeMatch m;
    const QVariant sklad = currentWarehouse();
    if (!DataModule2 || code.trimmed().isEmpty() || !sklad.isValid())
        return m;
    auto st = DataModule2->database().prepare(
        QStringLiteral("SELECT rowid, \"ID_KATEG\" FROM \"TOVAR\" WHERE RU_LOWER(trim(\"SHIFR\")) "
                       "= RU_LOWER(:CODE) AND ") +
        inWarehouse + QStringLiteral(" LIMIT 2"));
    st.bind(QStringLiteral("CODE"), code.trimmed());
    st.bind(QStringLiteral("SCOPE"), sklad);
    if (!st.step())
        return m;
    m.id = st.int64(0);
    m.group = st.int64(1);
    // LIMIT 2 is enough to tell one match from several: a second row replaces the product already
    // read with {0, 0, true}.
    if (st.step())
        m = CodeMatch{0, 0, true};
    return m;
}

} // namespace varnok::books
