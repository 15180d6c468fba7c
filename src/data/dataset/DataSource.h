/*
 * Declares the relay that stands between a dataset and its listeners and repeats the dataset's
 * signals as its own.
 */
#pragma once
#include <QObject>
#include <QPointer>

namespace varnok {

class Dataset;

// Links a dataset to grids, data-aware edits and detail datasets.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(const QString &name, QObject *parent = nullptr);
    DataSource(const QString &name, Dataset *ds, QObject *parent = nullptr);

    Dataset *dataset() const { return dataset_; }
    void setDataset(Dataset *ds);

signals:
    void datasetChanged();
    void stateChanged();
    void rowsReset();
    void currentChanged();
    void rowUpdated(int row);
    void fieldChanged(int col);

private:
    // Turns null by itself when the dataset is destroyed, so dataset() can become null without a
    // datasetChanged signal.
    QPointer<Dataset> dataset_;
    QList<QMetaObject::Connection> links_;
};

} // namespace varnok
