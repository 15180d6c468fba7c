#pragma once
#include "ComputedReader.h"
#include "DatasetReader.h"
#include "FirmDetails.h"
#include "ReportRunner.h"

#include <memory>

namespace varnok {

class TDataModule2;
class Database;
class DataSource;

// The universal transfer document («УПД») of a sales document: the invoice's form with the
// transfer part below it. Status 1 is an invoice and a transfer document, status 2 a transfer
// document only, whose lines that only an invoice needs stay empty.
report::Report updReport();

// The document's rows for the УПД: one per line, ordered as the invoice orders them, with the
// header, buyer, own firm and its further details; parameter ID_SALE.
Query *makeUpdQuery(Database &db, QObject *parent = nullptr);

// The figures of a line and of the whole document as the УПД prints them.
double kopecks(double v); // rounded half away from zero, of the amount's decimal form
struct UpdLine {
    QVariant price;   // 4: 5 over the quantity, to the kopeck; empty without a quantity
    QVariant net;     // 5: 9 less 8
    QVariant tax;     // 8: the VAT, or «без НДС»
    QVariant gross;   // 9: the amount with taxes
};
UpdLine updLine(const QVariant &kolvo, const QVariant &summa, const QVariant &nds, const QVariant &summaNds);

// Reads the query's rows with the columns the form prints.
class UpdReader : public ComputedReader {
public:
    UpdReader();
    void setStatus(int status) { status_ = status; }
    int status() const { return status_; }
    void setQuery(Query *q);
    void loadBooks(Database &db) { books_.load(db); }

private:
    DatasetReader lines_;
    CodeBooks books_;
    int status_ = 1;
};

// The УПД of the document the query is open on, without a window.
report::ReportDocument updPages(Query &query, int status);

// The report window of the main window's sales tab: the УПД of the current document.
class TUpdForm : public ReportForm {
    Q_OBJECT
public:
    explicit TUpdForm(int status = 1);
    report::Report UpdRep;
    int status = 1;
    // Reads the current document of DataModule2 afresh (or the given query, opened by the caller).
    report::ReportJob job() override;
    void setQuery(Query *q) { external_ = q; }

private:
    UpdReader reader_;
    Query *external_ = nullptr;
    Query *own_ = nullptr;
};

} // namespace varnok
