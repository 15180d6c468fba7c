/*
 * Relays the signals of one dataset at a time, so listeners connect to the source once and keep
 * their connections when its dataset is exchanged.
 */
#include "DataSource.h"
#include "Dataset.h"

namespace varnok {

DataSource::DataSource(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

DataSource::DataSource(const QString &name, Dataset *ds, QObject *parent) : DataSource(name, parent)
{
    setDataset(ds);
}

void DataSource::setDataset(Dataset *ds)
{
    // The old links go first, or the previous dataset's signals would still be relayed along with
    // the new one's.
    for (auto &c : links_)
        disconnect(c);
    links_.clear();
    dataset_ = ds;
    if (ds) {
        links_ << connect(ds, &Dataset::stateChanged, this, &DataSource::stateChanged)
               << connect(ds, &Dataset::rowsReset, this, &DataSource::rowsReset)
               << connect(ds, &Dataset::currentChanged, this, &DataSource::currentChanged)
               << connect(ds, &Dataset::rowUpdated, this, &DataSource::rowUpdated)
               << connect(ds, &Dataset::fieldChanged, this, &DataSource::fieldChanged);
    }
    emit datasetChanged();
}

} // namespace varnok
