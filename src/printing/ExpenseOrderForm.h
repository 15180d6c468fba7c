#pragma once
#include "ComputedReader.h"
#include "DatasetReader.h"
#include "ReportRunner.h"

namespace varnok {

class Database;

// The expense cash order («Расходный кассовый ордер», form KO-2) of one money-out entry of the
// cash book: to whom, on what basis and how much, with the firm's details and the lines to
// sign on. The sibling of the receipt order.
report::Report expenseOrderReport();

// The entry's row for the order: the entry, its cash day, the firm the documents print and its
// further details; parameter ID_ISHOD_KASSA.
Query *makeExpenseOrderQuery(Database &db, QObject *parent = nullptr);

// The query's row with the columns the form prints: the order's number and date, the amount in
// words, the basis and the recipient's identity document.
class ExpenseOrderReader : public ComputedReader {
public:
    ExpenseOrderReader();
    void setQuery(Query *q) { entry_.setDataset(q); }

private:
    DatasetReader entry_;
};

// The order of the entry the query is open on, without a window.
report::ReportDocument expenseOrderPages(Query &query);
// A preview's or a file's job of the form over a reader, with the form's title.
report::ReportJob expenseOrderJob(const report::Report &form, report::ReportDataReader *reader);

// The report window: the order of one entry, read afresh at each preview or print.
class TExpenseOrderForm : public ReportForm {
    Q_OBJECT
public:
    explicit TExpenseOrderForm(Database &db, qint64 entry = 0);
    report::Report OrderReport;
    void setEntry(qint64 entry) { entry_ = entry; }
    report::ReportJob job() override;

private:
    Query *query_;
    qint64 entry_;
    ExpenseOrderReader reader_;
};

} // namespace varnok
