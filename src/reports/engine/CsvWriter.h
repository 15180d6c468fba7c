#pragma once
#include "ReportTable.h"

namespace varnok::report {

// The rows as CSV for a Russian spreadsheet: UTF-8 with a byte order mark, ';' between
// fields, the decimal comma, dates as DD.MM.YYYY, no grouping. Text that a spreadsheet would
// take for a formula is written with a leading apostrophe.
QByteArray toCsv(const ReportTable &table);
// The pieces of it, for rows that come one at a time: the byte order mark, then each row's
// line (with its line end) over `columns` columns.
QByteArray csvStart();
QByteArray csvLine(const TableRow &row, int columns);
bool writeCsv(const ReportTable &table, const QString &fileName, QString *error = nullptr);

} // namespace varnok::report
