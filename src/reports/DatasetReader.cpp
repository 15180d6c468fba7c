#include "DatasetReader.h"

namespace varnok {

DatasetReader::DatasetReader(Dataset *walked) : walked_(walked) {}

void DatasetReader::setDataset(Dataset *walked)
{
    walked_ = walked;
    walkedFields_.clear();
    walk_.reset();
    walking_ = false;
}

void DatasetReader::addDataset(Dataset *other)
{
    if (other)
        others_.emplace_back(other);
}

bool DatasetReader::isOpen() const { return walked_ && walked_->active(); }

bool DatasetReader::first()
{
    walkedFields_.clear();
    walk_.reset();
    walking_ = false;
    if (!isOpen())
        return false;
    if (auto *q = qobject_cast<Query *>(walked_.data()))
        walk_ = q->walk(singlePass_);
    if (walk_)
        return walking_ = walk_->next();
    walked_->first();
    return !walked_->eof();
}

bool DatasetReader::next()
{
    if (walk_)
        return walking_ = walking_ && walk_->next();
    return isOpen() && walked_->next();
}

Dataset *DatasetReader::find(const QString &name) const
{
    if (name.isEmpty() || (walked_ && walked_->objectName().compare(name, Qt::CaseInsensitive) == 0))
        return walked_;
    for (const auto &ds : others_)
        if (ds && ds->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return ds;
    return nullptr;
}

QVariant DatasetReader::value(const QString &dataset, const QString &field) const
{
    if (walk_) {
        // A report reads the same fields of every row: their columns in the walk are looked
        // up once for each walk.
        for (const WalkedField &w : walkedFields_)
            if (w.field == field && w.dataset == dataset)
                return !walking_ || w.column < 0 ? QVariant() : walk_->value(w.column);
    }
    Dataset *ds = find(dataset);
    if (walk_ && ds && ds == walked_) {
        const int col = walk_->fieldIndex(field);
        walkedFields_.push_back(WalkedField{dataset, field, col});
        if (!walking_)
            return {};
        return col < 0 ? QVariant() : walk_->value(col);
    }
    if (!ds || !ds->active() || ds->isEmpty())
        return {};
    const int col = ds->fieldIndex(field);
    // A field the dataset lacks prints as an empty one, as a missing value would.
    return col < 0 ? QVariant() : ds->currentValue(col);
}

} // namespace varnok
