#include "Query.h"
#include "DataSource.h"

#include <QRegularExpression>

namespace varnok {

static QString quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// "SUM(SUMMA)" is reported as "SUM OF SUMMA", the name local SQL gave an aggregate without alias.
static QString resultName(const QString &raw)
{
    static const QRegularExpression agg(
        QStringLiteral("^\\s*(SUM|COUNT|MIN|MAX|AVG)\\s*\\(\\s*(?:\"?\\w+\"?\\s*\\.\\s*)?\"?([^\"()]+?)\"?\\s*\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    auto m = agg.match(raw);
    if (m.hasMatch())
        return m.captured(1).toUpper() + QStringLiteral(" OF ") + m.captured(2).trimmed();
    return raw;
}

Query::Query(Database &db, const QString &name, QObject *parent) : Dataset(db, name, parent) {}

void Query::setSql(const QString &sql)
{
    close();
    sql_ = sql;
}

void Query::setDataSource(DataSource *src)
{
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = src;
    if (!src)
        return;
    if (src->dataset())
        src->dataset()->addDependent(this);
    connect(src, &DataSource::currentChanged, this, &Query::sourceMoved);
    connect(src, &DataSource::rowsReset, this, &Query::sourceMoved);
    connect(src, &DataSource::rowUpdated, this, &Query::sourceUpdated);
}

int Query::linkDepth() const
{
    if (source_ && source_->dataset())
        return source_->dataset()->linkDepth() + 1;
    return 0;
}

void Query::setParam(const QString &name, const QVariant &value) { params_[name.toUpper()] = value; }
void Query::clearParam(const QString &name) { params_.remove(name.toUpper()); }
void Query::clearParams() { params_.clear(); }

void Query::setUpdateTable(const QString &table)
{
    close();
    updateTable_ = canonicalTableName(table);
}

QString Query::effectiveSql() const
{
    if (updateTable_.isEmpty())
        return sql_;
    static const QRegularExpression sel(QStringLiteral("^\\s*SELECT\\s"), QRegularExpression::CaseInsensitiveOption);
    QString s = sql_;
    auto m = sel.match(s);
    if (m.hasMatch())
        s.insert(m.capturedEnd(), QStringLiteral("%1.rowid AS \"__ROWID\", ").arg(quoted(updateTable_)));
    return s;
}

QVariant Query::paramValue(const QString &name) const
{
    const QString key = name.toUpper();
    auto it = params_.find(key);
    if (it != params_.end())
        return it.value();
    Dataset *src = source_ ? source_->dataset() : nullptr;
    if (src && src->active()) {
        int col = src->fieldIndex(name);
        if (col >= 0)
            return toStorage(src->fieldDef(col).type, src->currentValue(col));
    }
    return {};
}

QVariantMap Query::boundValues(SqlStatement &st) const
{
    QVariantMap out;
    for (int i = 1; i <= st.parameterCount(); ++i) {
        const QString name = st.parameterName(i);
        out.insert(name.toUpper(), paramValue(name));
    }
    return out;
}

void Query::prepareOpen()
{
    if (sql_.trimmed().isEmpty())
        throw DataError(QStringLiteral("%1: текст запроса не задан").arg(objectName()));
    auto st = db_.prepare(effectiveSql());
    lastBound_ = boundValues(st);
    for (int i = 1; i <= st.parameterCount(); ++i)
        st.bind(i, lastBound_.value(st.parameterName(i).toUpper()));

    const int ncols = st.columnCount();
    hasRowid_ = !updateTable_.isEmpty() && ncols > 0 && st.columnName(0) == QLatin1String("__ROWID");
    const int first = hasRowid_ ? 1 : 0;
    std::vector<FieldDef> defs;
    origins_.clear();
    std::vector<bool> typed;
    for (int c = first; c < ncols; ++c) {
        FieldDef def;
        def.name = resultName(st.columnName(c));
        const QString table = st.columnTable(c), origin = st.columnOrigin(c);
        const TableDef *td = (!table.isEmpty() && db_.schema()) ? db_.schema()->table(canonicalTableName(table)) : nullptr;
        const FieldDef *known = td ? td->field(origin) : nullptr;
        if (known) {
            QString n = def.name;
            def = *known;
            def.name = n;
        }
        typed.push_back(known != nullptr);
        defs.push_back(def);
        origins_.push_back(!updateTable_.isEmpty() && canonicalTableName(table) == updateTable_ ? origin : QString());
    }
    pending_.clear();
    while (st.step()) {
        Row r;
        r.rowid = hasRowid_ ? st.int64(0) : qint64(pending_.size() + 1);
        r.values.resize(int(defs.size()));
        for (int c = 0; c < int(defs.size()); ++c) {
            QVariant raw = st.value(c + first);
            if (!typed[size_t(c)] && raw.isValid() && !raw.isNull()) {
                // A computed column: its type is what the engine returned first.
                defs[size_t(c)].type = raw.typeId() == QMetaType::LongLong ? FieldType::Integer
                                       : raw.typeId() == QMetaType::Double ? FieldType::Float
                                                                           : FieldType::String;
                typed[size_t(c)] = true;
            }
            r.values[c] = raw;
        }
        pending_.push_back(std::move(r));
    }
    for (auto &r : pending_)
        for (int c = 0; c < int(defs.size()); ++c)
            r.values[c] = fromStorage(defs[size_t(c)].type, r.values[c]);
    setDefs(std::move(defs));
}

bool Query::fetchRows(int)
{
    for (auto &r : pending_)
        rows_.push_back(std::move(r));
    pending_.clear();
    return false;
}

void Query::sourceMoved()
{
    if (db_.restoring() || !active())
        return;
    checkBrowseMode();
    prepareOpen();
    state_ = State::Browse;
    resetRows();
    fetchMore(0);
    cur_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    emit rowsReset();
    AfterScroll(*this);
}

void Query::sourceUpdated(int)
{
    if (db_.restoring() || !active())
        return;
    auto st = db_.prepare(effectiveSql());
    if (boundValues(st) != lastBound_)
        sourceMoved();
}

qint64 Query::writeInsert(const Row &row, const std::vector<bool> &changed)
{
    return insertStored(updateTable_, origins_, row, changed);
}

void Query::writeUpdate(const Row &row, const std::vector<bool> &changed)
{
    updateStored(updateTable_, origins_, row, changed);
}

void Query::writeDelete(qint64 rowid) { deleteStored(updateTable_, rowid); }

bool Query::readRow(qint64 rowid, Row &out)
{
    QStringList cols;
    std::vector<int> map;
    for (int c = 0; c < int(defs_.size()); ++c)
        if (!origins_[size_t(c)].isEmpty()) {
            cols << quoted(origins_[size_t(c)]);
            map.push_back(c);
        }
    if (cols.isEmpty())
        return false;
    auto st = db_.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                              .arg(cols.join(QLatin1String(", ")), quoted(updateTable_)));
    st.bind(1, rowid);
    if (!st.step())
        return false;
    out.rowid = rowid;
    out.values = QVector<QVariant>(int(defs_.size()));
    if (editing())
        out.values = buffer_.values;
    for (size_t i = 0; i < map.size(); ++i)
        out.values[map[i]] = fromStorage(defs_[size_t(map[i])].type, st.value(int(i)));
    return true;
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Database &db, const QString &name, QObject *parent) : QObject(parent), db_(db)
{
    setObjectName(name);
}

void Statement::setParam(const QString &name, const QVariant &value) { params_[name.toUpper()] = value; }

void Statement::exec()
{
    Database::Action act(db_);
    auto st = db_.prepare(sql_);
    for (int i = 1; i <= st.parameterCount(); ++i)
        st.bind(i, params_.value(st.parameterName(i).toUpper()));
    st.run();
    affected_ = db_.changes();
    act.commit();
}

} // namespace varnok
