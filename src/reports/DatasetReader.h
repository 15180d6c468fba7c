#pragma once
#include "Dataset.h"
#include "Query.h"
#include "ReportDataReader.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

namespace varnok {

// The report engine's view of our datasets. The report's own dataset is walked from its first
// row on, moving its cursor as a grid on it would see; other datasets named in a formula
// ("KassaTable.DATE_KASSA") are read at their current row. Nothing is opened, closed or put
// back: a report reads the datasets as the program left them.
// A spooled query is walked on its own (Query::walk()), a page at a time, so a long report
// never holds its rows; its cursor stays where it was.
class DatasetReader : public report::ReportDataReader {
public:
    explicit DatasetReader(Dataset *walked = nullptr);

    void setDataset(Dataset *walked);
    Dataset *dataset() const { return walked_; }
    // Makes a dataset reachable by its name in formulas.
    void addDataset(Dataset *other);

    bool isOpen() const override;
    bool first() override;
    bool next() override;
    QVariant value(const QString &dataset, const QString &field) const override;
    void setSinglePass(bool on) override { singlePass_ = on; }

private:
    Dataset *find(const QString &name) const;

    QPointer<Dataset> walked_;
    std::vector<QPointer<Dataset>> others_;
    std::unique_ptr<QueryWalk> walk_;
    bool walking_ = false; // the walk has a current row
    bool singlePass_ = false;
    struct WalkedField {
        QString dataset, field;
        int column; // in the walk; -1: the walked dataset lacks it
    };
    mutable std::vector<WalkedField> walkedFields_;
    mutable size_t nextField_ = 0; // where the next look starts
};

} // namespace varnok
