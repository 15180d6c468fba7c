#include "DatasetReader.h"

namespace varnok {

DatasetReader::DatasetReader(Dataset *walked) : walked_(walked) {}

void DatasetReader::setDataset(Dataset *walked)
{
    walked_ = walked;
    walkedFields_.clear();
    nextField_ = 0;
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
    nextField_ = 0;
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
    // Once the walk has ended, walking_ stays false and it is not stepped again.
    if (walk_)
        return walking_ = walking_ && walk_->next();
    return isOpen() && walked_->next();
}

Dataset *DatasetReader::find(const QString &name) const
{
    // An empty name means the report's own dataset.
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
        // A report reads the same fields of every row, in the same order and by the same
        // strings: their columns in the walk are looked up once for each walk, and the field
        // after the one read last is tried first.
        const size_t n = walkedFields_.size();
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (nextField_ + k) % n;
            const WalkedField &w = walkedFields_[i];
            const bool same = (w.field.constData() == field.constData() && w.field.size() == field.size()
                               && w.dataset.constData() == dataset.constData() && w.dataset.size() == dataset.size())
                              || (w.field == field && w.dataset == dataset);
            if (same) {
                nextField_ = i + 1;
                return !walking_ || w.column < 0 ? QVariant() : walk_->value(w.column);
            }
        }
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
