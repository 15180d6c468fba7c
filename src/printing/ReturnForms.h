#pragma once
#include "ComputedReader.h"
#include "DatasetReader.h"
#include "ReportRunner.h"

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace varnok {

class Database;

// The return waybills, in the shape of the program's own waybill: goods back from a customer
// («Возврат от покупателя», naming the sales document returned) and goods back to a supplier
// («Возврат поставщику», with the supplier's and the firm's details).
enum class ReturnKind { FromCustomer, ToSupplier };

report::Report returnReport(ReturnKind kind);

// The document's rows for its waybill: one per line, ordered by name, with the header, the
// original document, the partner and the firm the documents print; parameter ID_VOZP or ID_VOZV.
Query *makeReturnQuery(Database &db, ReturnKind kind, QObject *parent = nullptr);
// The name of the query's parameter: the document's key.
QString returnKey(ReturnKind kind);

// The query's rows with the columns the waybill prints: the line's number, the quantity as
// typed, where the goods went, the original document, the partners' details, the total in words.
class ReturnReader : public ComputedReader {
public:
    explicit ReturnReader(ReturnKind kind);
    void setQuery(Query *q) { lines_.setDataset(q); }

private:
    DatasetReader lines_;
};

report::ReportJob returnJob(ReturnKind kind, const report::Report &form, report::ReportDataReader *reader);
// The waybill of the document the query is open on, without a window.
report::ReportDocument returnPages(ReturnKind kind, Query &query);

// The report window: the waybill of one return document, read afresh at each preview or print.
class TReturnForm : public ReportForm {
    Q_OBJECT
public:
    TReturnForm(Database &db, ReturnKind kind, qint64 document = 0);
    report::Report QuickRep1;
    void setDocument(qint64 document) { document_ = document; }
    report::ReportJob job() override;

private:
    ReturnKind kind_;
    Query *query_;
    qint64 document_;
    ReturnReader reader_;
};

// What a return document prints: its waybill and, once a customer return gave the money back
// from the cash book, the expense cash order of that entry. Nothing for a document not there.
struct ReturnPrintable {
    QString title;
    std::function<std::unique_ptr<ReportForm>()> window;
};
std::vector<ReturnPrintable> returnPrintables(Database &db, ReturnKind kind, qint64 document);

// Refuses (DataError) printing a return that has no lines: there is nothing to print.
void checkReturnPrintable(Database &db, ReturnKind kind, qint64 document);

// The document window's print: the preview of the one form, or of the one chosen from a list
// opened at `anchor` when there are several; a return without lines is refused.
void previewReturnForms(Database &db, ReturnKind kind, qint64 document, QWidget *anchor);

} // namespace varnok
