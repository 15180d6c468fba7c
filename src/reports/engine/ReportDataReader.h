#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace varnok::report {

// What the engine needs of a dataset: a forward walk and values by name. The data modules
// adapt their datasets to this; the engine itself knows nothing of them.
class ReportDataReader {
public:
    virtual ~ReportDataReader() = default;
    // A closed dataset counts as empty.
    virtual bool isOpen() const = 0;
    // Moves to the first record; false when there is none.
    virtual bool first() = 0;
    // Moves on; false when the walk has passed the last record.
    virtual bool next() = 0;
    // A field of the current record; dataset may be empty (the reader's own dataset).
    // A null QVariant is an empty field.
    virtual QVariant value(const QString &dataset, const QString &field) const = 0;
    // The walks from now on go from the first record to the last at once, nothing done between
    // their steps (a spreadsheet written): a reader may read straight from its source then.
    virtual void setSinglePass(bool) {}
};

// Rows held in memory: for tests, benchmarks and reports computed in code.
class MemoryDataReader : public ReportDataReader {
public:
    MemoryDataReader() = default;
    MemoryDataReader(QStringList fields, std::vector<std::vector<QVariant>> rows)
        : fields_(std::move(fields))
        , rows_(std::move(rows))
    {
    }
    void setOpen(bool open) { open_ = open; }
    void addRow(std::vector<QVariant> row) { rows_.push_back(std::move(row)); }
    int rowCount() const { return int(rows_.size()); }

    bool isOpen() const override { return open_; }
    bool first() override
    {
        pos_ = 0;
        return open_ && !rows_.empty();
    }
    bool next() override
    {
        if (pos_ < rows_.size())
            ++pos_;
        return pos_ < rows_.size();
    }
    QVariant value(const QString &, const QString &field) const override
    {
        if (!open_ || pos_ >= rows_.size())
            return {};
        for (qsizetype col = 0; col < fields_.size(); ++col)
            if (fields_[col].compare(field, Qt::CaseInsensitive) == 0)
                return size_t(col) < rows_[pos_].size() ? rows_[pos_][size_t(col)] : QVariant();
        return {};
    }

private:
    QStringList fields_;
    std::vector<std::vector<QVariant>> rows_;
    size_t pos_ = 0;
    bool open_ = true;
};

} // namespace varnok::report
