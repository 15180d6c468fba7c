#include "Res_mod.h"

namespace varnok {

TDataModule1 *DataModule1 = nullptr;

TDataModule1::TDataModule1(Database &db, QObject *parent) : QObject(parent), db_(db)
{
    setObjectName(QStringLiteral("DataModule1"));
    PostavTable = new Table(db, QStringLiteral("PostavTable"), QStringLiteral("POSTAVS.db"), this);
    PostavTable->setIndexFields({QStringLiteral("POSTAVSHIK")});
    PostavSr = new DataSource(QStringLiteral("PostavSr"), PostavTable, this);

    DocPrihodTable = new Table(db, QStringLiteral("DocPrihodTable"), QStringLiteral("Doc_prih.db"), this);
    DocPrihodTable->setIndexFields({QStringLiteral("DATE_PRIHOD")});
    DocPrihodSr = new DataSource(QStringLiteral("DocPrihodSr"), DocPrihodTable, this);

    TovarPrihodTable = new Table(db, QStringLiteral("TovarPrihodTable"), QStringLiteral("TOV_PRIH.db"), this);
    TovarPrihodTable->setIndexFields({QStringLiteral("ID_PRIHOD_DOC")});
    TovarPrihodTable->setMasterSource(DocPrihodSr, QStringLiteral("ID_PRIHOD_DOC"));
    TovarPrihodSr = new DataSource(QStringLiteral("TovarPrihodSr"), TovarPrihodTable, this);

    PostavTable->open();
    DocPrihodTable->open();
    TovarPrihodTable->open();
}

} // namespace varnok
