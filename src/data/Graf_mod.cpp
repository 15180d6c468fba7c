#include "Graf_mod.h"

namespace varnok {

TDataModule4 *DataModule4 = nullptr;

TDataModule4::TDataModule4(Database &db, QObject *parent) : QObject(parent), db_(db)
{
    setObjectName(QStringLiteral("DataModule4"));
}

} // namespace varnok
