#include "CashRules.h"
#include "CashDay.h"
#include "CashGuards.h"
#include "DataError.h"
#include "Dataset.h"
#include "Field.h"

#include <QDate>
#include <QVariant>

namespace varnok {

namespace {

QDate dayOf(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

} // namespace

CashRules::CashRules(TDataModule3 &dm) : QObject(&dm), dm_(dm)
{
    dm.VhodKassaTable->AfterPost = [this](Dataset &d) { VhodKassaTableAfterPost(d); };
    dm.VhodKassaTable->AfterDelete = [this](Dataset &d) { VhodKassaTableAfterDelete(d); };
    dm.IshodKassaTable->AfterPost = [this](Dataset &d) { IshodKassaTableAfterPost(d); };
    dm.IshodKassaTable->AfterDelete = [this](Dataset &d) { IshodKassaTableAfterDelete(d); };
    dm.IshodKassaTable->BeforeEdit = [this](Dataset &d) { IshodKassaTableBeforeChange(d); };
    dm.IshodKassaTable->BeforePost = [this](Dataset &d) { IshodKassaTableBeforeChange(d); };
    dm.IshodKassaTable->BeforeDelete = [this](Dataset &d) { IshodKassaTableBeforeChange(d); };
    dm.KassaTable->BeforePost = [this](Dataset &d) { KassaTableBeforePost(d); };
    dm.KassaTable->BeforeDelete = [this](Dataset &d) { KassaTableBeforeDelete(d); };
}

void CashRules::IshodKassaTableBeforeChange(Dataset &d)
{
    // A new entry is nobody's yet; a stored one is judged by its key.
    if (d.state() == Dataset::State::Insert)
        return;
    if (const QString why = returnEntryRefusal(d.database(), d.fieldByName(u"ID_ISHOD_KASSA").asInteger()); !why.isEmpty())
        throw DataError(why);
}

void CashRules::KassaTableBeforePost(Dataset &d)
{
    // The recomputation posts the day after every entry: only a date moved is looked into.
    if (d.state() != Dataset::State::Edit)
        return;
    Field &date = d.fieldByName(u"DATE_KASSA");
    if (dayOf(date.value()) == dayOf(date.oldValue()))
        return;
    if (const QString why = returnDayRefusal(d.database(), d.fieldByName(u"ID_KASSA").asInteger()); !why.isEmpty())
        throw DataError(why);
}

void CashRules::KassaTableBeforeDelete(Dataset &d)
{
    if (d.state() == Dataset::State::Insert)
        return;
    if (const QString why = returnDayRefusal(d.database(), d.fieldByName(u"ID_KASSA").asInteger()); !why.isEmpty())
        throw DataError(why);
}

void CashRules::recomputeDay()
{
    TDataModule3 &m = dm_;
    // Entries posted from another workstation wait here for this action to end: the closing
    // balance sums the whole book, so the days are computed by one action at a time, from
    // every stored entry, whichever day each entry is on.
    m.KassaTable->database().lockTable(QStringLiteral("KASSA"));
    m.KassaTable->lockCurrent();
    m.SummaPrihodQry->close();
    m.SummaRashodQry->close();
    m.PrihodKassaQry->close();
    m.RashodKassaQry->close();
    m.PrihodKassaQry->open();
    m.RashodKassaQry->open();
    m.SummaPrihodQry->open();
    m.SummaRashodQry->open();
    Table *day = m.KassaTable;
    if (day->state() != Dataset::State::Edit)
        day->edit(); // a day still being inserted stays in insert
    const double dayIn = m.PrihodKassaQry->fieldByName(u"SUMMA_PRIHOD").asFloat();
    const double dayOut = m.RashodKassaQry->fieldByName(u"SUMMA_RASHOD").asFloat();
    const double allIn = m.SummaPrihodQry->fieldByName(u"SUMMA_PRIHOD").asFloat();
    const double allOut = m.SummaRashodQry->fieldByName(u"SUMMA_RASHOD").asFloat();
    const CashDayFigures f = cashDayFigures(dayIn, dayOut, allIn, allOut);
    day->fieldByName(u"PRIHOD_OBOROT").setAsFloat(f.prihodOborot);
    day->fieldByName(u"RASHOD_OBOROT").setAsFloat(f.rashodOborot);
    day->fieldByName(u"ISHOD_OSTATOK").setAsFloat(f.ishodOstatok);
    day->fieldByName(u"VHOD_OSTATOK").setAsFloat(f.vhodOstatok);
    day->post();
}

CashRules *installCashRules(TDataModule3 &dm) { return new CashRules(dm); }

} // namespace varnok
