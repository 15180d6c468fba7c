#pragma once
#include "ComputedReader.h"
#include "DatasetReader.h"
#include "FirmDetails.h"
#include "ReportRunner.h"

#include <QString>
#include <memory>
#include <vector>

namespace varnok {

class Database;
class Query;
struct StockDocKind;

// The printed forms of the warehouse documents, each in the shape of its unified form.
enum class StockForm {
    CountSheet, // the stocktaking's count sheet (ИНВ-3): counted and book quantities
    CountBlank, // the same sheet for those who count: no book quantities, room to write
    Variance,   // the variance sheet (ИНВ-19): surplus and shortage of the lines that differ
    WriteOff,   // the write-off act (ТОРГ-16)
    Transfer,   // the internal transfer waybill (ТОРГ-13)
};

struct StockFormInfo {
    StockForm form;
    QString name;  // as varnok-cli names it: "count-sheet"
    QString title; // «Инвентаризационная опись»
    const StockDocKind &kind() const;
};
const std::vector<StockFormInfo> &stockForms();
const StockFormInfo &stockFormInfo(StockForm form);
const StockFormInfo *stockFormByName(const QString &name);
// The forms a document of the kind prints, in the order its window offers them.
std::vector<StockForm> stockFormsOf(const StockDocKind &kind);

report::Report stockFormReport(StockForm form);

// The rows the form prints: one per line (for the variance sheet the lines that differ), each
// with the header, the warehouses, the firm and its further details; parameter ID.
Query *makeStockFormQuery(Database &db, StockForm form, QObject *parent = nullptr);

// Refuses (DataError, in Russian) a document that is not there or has nothing to print.
void checkStockFormPrintable(Database &db, StockForm form, qint64 doc);

// The figures of the whole document as the form's totals print them: each line's sum is
// rounded to the kopeck first, so the totals are the sums of the printed figures.
struct StockFormTotals {
    int lines = 0;
    double counted = 0, countedSum = 0; // the count sheet; for the other forms the lines' quantity and sum
    double book = 0, bookSum = 0;
    double surplus = 0, surplusSum = 0, shortage = 0, shortageSum = 0;
};
StockFormTotals stockFormTotals(Database &db, StockForm form, qint64 doc);

// Reads the query's rows with the columns the form prints.
class StockFormReader : public ComputedReader {
public:
    StockFormReader();
    void setQuery(Database &db, StockForm form, Query *q, qint64 doc);

private:
    DatasetReader lines_;
    CodeBooks books_;
    StockFormTotals totals_;
};

// The form of the document, laid out without a window.
report::ReportDocument stockFormPages(Database &db, StockForm form, qint64 doc);

// The report window of a form: a preview, a print and the spreadsheets of one document.
class TStockForm : public ReportForm {
    Q_OBJECT
public:
    TStockForm(Database &db, StockForm form, qint64 doc);
    report::ReportJob job() override;

private:
    Database &db_;
    StockForm form_;
    qint64 doc_;
    report::Report report_;
    StockFormReader reader_;
    Query *query_;
};

} // namespace varnok
