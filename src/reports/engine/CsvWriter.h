#pragma once
#include "ReportTable.h"

namespace varnok::report {

// The rows as CSV for a Russian spreadsheet: UTF-8 with a byte order mark, ';' between
// fields, the decimal comma, dates as DD.MM.YYYY, no grouping. Text that a spreadsheet would
// take for a formula is written with a leading apostrophe.
QByteArray toCsv(const ReportTable &table);
bool writeCsv(const ReportTable &table, const QString &fileName, QString *error = nullptr);

} // namespace varnok::report
