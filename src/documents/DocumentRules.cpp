#include "DocumentRules.h"
#include "AmountInWords.h"
#include "FirmDetails.h"
#include "ReturnGuards.h"

#include <cmath>
#include <limits>

namespace varnok {

namespace {

bool empty(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Quantities beyond what the stock statements take as whole numbers are refused outright.
void checkQuantity(const Field &kolvo)
{
    if (kolvo.isNull())
        return;
    const double k = kolvo.asFloat();
    if (!std::isfinite(k) || std::fabs(k) > double(std::numeric_limits<qint32>::max()))
        throw DataError(QStringLiteral("Недопустимое количество: %1").arg(kolvo.asString()));
}

QVariant finite(double v)
{
    if (!std::isfinite(v))
        throw DataError(QStringLiteral("Сумма строки не может быть вычислена: проверьте количество, цену и "
                                       "ставки налогов (ставка не может быть равна -100)"));
    return QVariant(v);
}

void moveStock(Statement *st, qint64 idTovar, qint64 kolvo)
{
    st->setParam(QStringLiteral("KOLVO"), kolvo);
    st->setParam(QStringLiteral("ID_TOVAR"), idTovar);
    st->exec();
}

// What a rule needs of the line just posted, read while it is still the current row.
struct PostedLine {
    qint64 rowId, idTovar, kolvo;
};
PostedLine postedLine(Dataset &d)
{
    return {d.currentRowId(), d.fieldByName(u"ID_TOVAR").asInteger(), stockQuantity(d.fieldByName(u"KOLVO_TOVAR"))};
}

// What an edited line held when it was read: its post writes only while the stored line still
// holds exactly that, so giving this back is exact even when another workstation changed the
// line meanwhile (the post is then refused and the line read again).
PendingGiveBack asRead(Dataset &d)
{
    const QVariant kolvo = d.fieldByName(u"KOLVO_TOVAR").oldValue();
    return {d.currentRowId(), d.fieldByName(u"ID_TOVAR").oldValue().toLongLong(),
            kolvo.isNull() ? 0 : fieldtext::roundHalfEven(kolvo.toDouble()), true};
}

// A header goes with its lines, each through the line rule, so their stock is put right.
void deleteLines(Table *lines)
{
    lines->checkBrowseMode();
    lines->fetchAll();
    while (!lines->isEmpty()) {
        lines->first();
        lines->remove();
    }
}

} // namespace

qint64 stockQuantity(const Field &kolvo) { return kolvo.isNull() ? 0 : fieldtext::roundHalfEven(kolvo.asFloat()); }

SaleLineSums computeSaleLine(const QVariant &kolvo, const QVariant &price, const QVariant &nds, const QVariant &nalog)
{
    SaleLineSums s;
    if (empty(kolvo) || empty(price))
        return s;
    const double kp = kolvo.toDouble() * price.toDouble();
    s.summa = finite(kp);
    // An empty rate is a tax the line does not bear (the sales tax is gone, «без НДС»): its
    // sum stays empty and the other tax is taken from the whole amount.
    double sNalog = 0;
    if (!empty(nalog)) {
        const double rNalog = nalog.toDouble();
        sNalog = (kp / (100.0 + rNalog)) * rNalog;
        s.summaNalog = finite(sNalog);
    }
    double sNds = 0;
    if (!empty(nds)) {
        const double rNds = nds.toDouble();
        sNds = ((kp - sNalog) / (100.0 + rNds)) * rNds;
        s.summaNds = finite(sNds);
    }
    s.allSumma = finite((kp - sNalog) - sNds);
    return s;
}

// ---------------------------------------------------------------- sales

SalesRules::SalesRules(TDataModule2 &dm) : QObject(&dm), dm_(dm)
{
    Table *sale = dm.SaleTable;
    sale->BeforePost = [this](Dataset &d) { SaleTableBeforePost(d); };
    sale->AfterPost = [this](Dataset &d) { SaleTableAfterPost(d); };
    sale->BeforeEdit = [this](Dataset &d) { SaleTableBeforeEdit(d); };
    sale->BeforeDelete = [this](Dataset &d) { SaleTableBeforeDelete(d); };
    sale->AfterDelete = [this](Dataset &d) { SaleTableAfterDelete(d); };
    sale->AfterCancel = [this](Dataset &d) { SaleTableAfterCancel(d); };
    sale->BeforeInsert = [this](Dataset &d) { SaleTableAfterCancel(d); };
    sale->OnNewRecord = [this](Dataset &d) { SaleTableNewRecord(d); };
    dm.DocTable->BeforeDelete = [this](Dataset &d) { DocTableBeforeDelete(d); };
}

void SalesRules::SaleTableBeforePost(Dataset &d)
{
    postingEdit_ = d.state() == Dataset::State::Edit;
    if (postingEdit_)
        pending_ = asRead(d);
    checkQuantity(d.fieldByName(u"KOLVO_TOVAR"));
    if (postingEdit_)
        checkReturnedLineChange(dm_.database(), ReturnedFrom::Sale, d.fieldByName(u"ID_TOVAR_SALE").asInteger(),
                                d.fieldByName(u"KOLVO_TOVAR").value(), d.fieldByName(u"ID_TOVAR").asInteger());
    SaleLineSums s = computeSaleLine(d.fieldByName(u"KOLVO_TOVAR").value(), d.fieldByName(u"PRICE").value(),
                                     d.fieldByName(u"NDS").value(), d.fieldByName(u"NALOG").value());
    d.fieldByName(u"SUMMA").setValue(s.summa);
    d.fieldByName(u"SUMMA_NALOG").setValue(s.summaNalog);
    d.fieldByName(u"SUMMA_NDS").setValue(s.summaNds);
    d.fieldByName(u"ALL_SUMMA").setValue(s.allSumma);
}

void SalesRules::recomputeHeader()
{
    Table *doc = dm_.DocTable;
    Query *sum = dm_.SummaQry;
    // A line posted into this document from another workstation waits here for this action
    // to end, so the sums below count every line stored before it, and the other's count ours.
    doc->lockCurrent();
    if (!doc->editing())
        doc->edit();
    sum->close();
    sum->open();
    auto take = [&](const char16_t *header, const char16_t *line) {
        Field *f = sum->isEmpty() ? nullptr : &sum->fieldByName(line);
        const QVariant v = f ? f->value() : QVariant();
        if (!empty(v) && !std::isfinite(v.toDouble()))
            throw DataError(QStringLiteral("Итог документа не может быть вычислен: слишком большие суммы"));
        doc->fieldByName(header).setValue(v);
    };
    take(u"DOC_SUMMA", u"SUMMA");
    take(u"DOC_NDS", u"SUMMA_NDS");
    take(u"DOC_NALOG", u"SUMMA_NALOG");
    take(u"DOC_ALL_SUMMA", u"ALL_SUMMA");
    const double total = sum->isEmpty() ? 0.0 : sum->fieldByName(u"SUMMA").asFloat();
    doc->fieldByName(u"SUMMA_STRING").setAsString(AmountInWords(total));
    sum->close();
    doc->post();
}

void SalesRules::SaleTableAfterPost(Dataset &d)
{
    // The posted line, taken before the header is posted: that post may re-sort the headers.
    const PostedLine line = postedLine(d);
    recomputeHeader();
    if (postingEdit_ && pending_.active && pending_.lineRowId == line.rowId)
        moveStock(dm_.UpdateTovQry2, pending_.idTovar, pending_.kolvo);
    moveStock(dm_.UpdateTovQry1, line.idTovar, line.kolvo);
    dm_.TovarTable->reopen();
}

void SalesRules::SaleTableBeforeEdit(Dataset &d)
{
    pending_ = {d.currentRowId(), d.fieldByName(u"ID_TOVAR").asInteger(), stockQuantity(d.fieldByName(u"KOLVO_TOVAR")),
                true};
}

void SalesRules::SaleTableAfterCancel(Dataset &) { pending_ = {}; }

void SalesRules::SaleTableNewRecord(Dataset &d)
{
    // The firm's rates as the line's first values: whatever the user types over them wins.
    const SaleRates r = defaultSaleRates(dm_.database());
    d.fieldByName(u"NDS").setValue(r.nds);
    d.fieldByName(u"NALOG").setValue(r.nalog);
}

void SalesRules::SaleTableBeforeDelete(Dataset &d)
{
    checkReturnedLineDelete(dm_.database(), ReturnedFrom::Sale, d.fieldByName(u"ID_TOVAR_SALE").asInteger());
    pending_ = {};
    moveStock(dm_.UpdateTovQry2, d.fieldByName(u"ID_TOVAR").asInteger(), stockQuantity(d.fieldByName(u"KOLVO_TOVAR")));
    dm_.TovarTable->reopen();
}

void SalesRules::SaleTableAfterDelete(Dataset &)
{
    if (!deletingHeader_)
        recomputeHeader();
    // The goods were reopened before the line went; the sales history must not show it.
    if (dm_.RashodQry->active())
        dm_.RashodQry->reopen();
}

void SalesRules::DocTableBeforeDelete(Dataset &d)
{
    checkReturnedDocumentDelete(dm_.database(), ReturnedFrom::Sale, d.fieldByName(u"ID_SALE").asInteger());
    deletingHeader_ = true;
    try {
        deleteLines(dm_.SaleTable);
    } catch (...) {
        deletingHeader_ = false;
        throw;
    }
    deletingHeader_ = false;
}

SalesRules *installSalesRules(TDataModule2 &dm) { return new SalesRules(dm); }

// ---------------------------------------------------------------- receipts

ReceiptRules::ReceiptRules(TDataModule1 &dm1, TDataModule2 &dm2) : QObject(&dm1), dm1_(dm1), dm2_(dm2)
{
    Table *line = dm1.TovarPrihodTable;
    line->BeforePost = [this](Dataset &d) { TovarPrihodTableBeforePost(d); };
    line->AfterPost = [this](Dataset &d) { TovarPrihodTableAfterPost(d); };
    line->BeforeEdit = [this](Dataset &d) { TovarPrihodTableBeforeEdit(d); };
    line->BeforeDelete = [this](Dataset &d) { TovarPrihodTableBeforeDelete(d); };
    line->AfterCancel = [this](Dataset &d) { TovarPrihodTableAfterCancel(d); };
    line->AfterDelete = [this](Dataset &) {
        // The goods were reopened before the line went; the receipt history must not show it.
        if (dm2_.PrihodQry->active())
            dm2_.PrihodQry->reopen();
    };
    line->BeforeInsert = [this](Dataset &d) { TovarPrihodTableAfterCancel(d); };
    dm1.DocPrihodTable->BeforeDelete = [this](Dataset &d) { DocPrihodTableBeforeDelete(d); };
}

void ReceiptRules::TovarPrihodTableBeforePost(Dataset &d)
{
    postingEdit_ = d.state() == Dataset::State::Edit;
    if (postingEdit_)
        pending_ = asRead(d);
    checkQuantity(d.fieldByName(u"KOLVO_TOVAR"));
    if (postingEdit_)
        checkReturnedLineChange(dm2_.database(), ReturnedFrom::Receipt, d.fieldByName(u"ID_TOVAR_PRIHOD").asInteger(),
                                d.fieldByName(u"KOLVO_TOVAR").value(), d.fieldByName(u"ID_TOVAR").asInteger());
    const QVariant k = d.fieldByName(u"KOLVO_TOVAR").value(), p = d.fieldByName(u"PRICE_TOVAR").value();
    d.fieldByName(u"SUMMA").setValue(empty(k) || empty(p) ? QVariant() : finite(k.toDouble() * p.toDouble()));
}

void ReceiptRules::TovarPrihodTableAfterPost(Dataset &d)
{
    const PostedLine line = postedLine(d);
    if (postingEdit_ && pending_.active && pending_.lineRowId == line.rowId)
        moveStock(dm2_.UpdateTovQry1, pending_.idTovar, pending_.kolvo);
    moveStock(dm2_.UpdateTovQry2, line.idTovar, line.kolvo);
    dm2_.TovarTable->reopen();
}

void ReceiptRules::TovarPrihodTableBeforeEdit(Dataset &d)
{
    pending_ = {d.currentRowId(), d.fieldByName(u"ID_TOVAR").asInteger(), stockQuantity(d.fieldByName(u"KOLVO_TOVAR")),
                true};
}

void ReceiptRules::TovarPrihodTableAfterCancel(Dataset &) { pending_ = {}; }

void ReceiptRules::TovarPrihodTableBeforeDelete(Dataset &d)
{
    checkReturnedLineDelete(dm2_.database(), ReturnedFrom::Receipt, d.fieldByName(u"ID_TOVAR_PRIHOD").asInteger());
    pending_ = {};
    moveStock(dm2_.UpdateTovQry1, d.fieldByName(u"ID_TOVAR").asInteger(), stockQuantity(d.fieldByName(u"KOLVO_TOVAR")));
    dm2_.TovarTable->reopen();
}

void ReceiptRules::DocPrihodTableBeforeDelete(Dataset &d)
{
    checkReturnedDocumentDelete(dm2_.database(), ReturnedFrom::Receipt, d.fieldByName(u"ID_PRIHOD_DOC").asInteger());
    deleteLines(dm1_.TovarPrihodTable);
}

ReceiptRules *installReceiptRules(TDataModule1 &dm1, TDataModule2 &dm2) { return new ReceiptRules(dm1, dm2); }

} // namespace varnok
