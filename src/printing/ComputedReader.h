#pragma once
#include "ReportDataReader.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace varnok {

// A form's reader: the rows of another reader, and columns computed from each row in code
// (what a formula of the report engine cannot say: a rate printed as «без НДС», a price
// rounded to the kopeck, the line's number).
class ComputedReader : public report::ReportDataReader {
public:
    using Column = std::function<QVariant(const ComputedReader &row)>;

    void setSource(report::ReportDataReader *source) { source_ = source; }
    void addColumn(const QString &name, Column column) { columns_.emplace_back(name, std::move(column)); }
    // The walked row's number, from 1.
    int rowNumber() const { return row_; }
    // A field of the source's current row.
    QVariant field(const QString &name) const { return source_ ? source_->value(QString(), name) : QVariant(); }

    bool isOpen() const override { return source_ && source_->isOpen(); }
    bool first() override
    {
        row_ = 1;
        return source_ && source_->first();
    }
    bool next() override
    {
        ++row_;
        return source_ && source_->next();
    }
    QVariant value(const QString &dataset, const QString &name) const override
    {
        for (const auto &[n, column] : columns_)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return column(*this);
        return source_ ? source_->value(dataset, name) : QVariant();
    }

private:
    report::ReportDataReader *source_ = nullptr;
    std::vector<std::pair<QString, Column>> columns_;
    int row_ = 0;
};

} // namespace varnok
