#pragma once
#include "DataSource.h"
#include "Query.h"
#include "Table.h"

namespace varnok {

// DataModule4: the movement table and the period reports' queries. Nothing is open at start.
class TDataModule4 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule4(Database &db, QObject *parent = nullptr);
    Database &database() const { return db_; }

private:
    Database &db_;
};

extern TDataModule4 *DataModule4;

} // namespace varnok
