#pragma once
#include "ReportTable.h"

#include <memory>
#include <vector>

namespace varnok::report {

// A workbook written as its rows come, none of them kept: numbers as numbers in the mask's
// format with thousands grouped, dates as dates, text as text (cut to what a cell holds), totals
// bold, the report's column widths. A sheet that is full goes on in «Лист 2», «Лист 3»... The
// file appears whole when finish() succeeds, or not at all.
class XlsxStream {
public:
    static constexpr int sheetRows = 1048576; // Excel's rows in one sheet

    XlsxStream(const QString &fileName, const QString &title, std::vector<Coord> columnWidths,
               int rowsPerSheet = sheetRows);
    ~XlsxStream(); // not finished: the previous file stays and no temporary is left
    XlsxStream(const XlsxStream &) = delete;
    XlsxStream &operator=(const XlsxStream &) = delete;

    // False once writing has failed; the rows after that are passed over.
    bool add(const TableRow &row);
    // The file in its place; false with the reason in Russian.
    bool finish(QString *error = nullptr);

    qint64 rows() const { return rows_; }
    int sheets() const { return sheets_; }

private:
    struct Book;
    bool nextSheet();
    bool failWith(int rc);

    QString fileName_, part_, title_;
    std::vector<Coord> widths_;
    int rowsPerSheet_;
    std::unique_ptr<Book> book_;
    QString error_;
    qint64 rows_ = 0;
    int rowInSheet_ = 0;
    int sheets_ = 0;
    bool finished_ = false;
};

// The rows as one sheet of an Excel workbook: numbers as numbers in the mask's format with
// thousands grouped, dates as dates, text as text, totals bold, the report's column widths.
// The file appears whole or not at all; false with a message in error.
bool writeXlsx(const ReportTable &table, const QString &fileName, QString *error = nullptr);

// A sheet name Excel accepts: at most 31 characters, none of []:*?/\ and never empty.
QString sheetName(const QString &title);

} // namespace varnok::report
