#pragma once
#include "ReportTable.h"

namespace varnok::report {

// The rows as one sheet of an Excel workbook: numbers as numbers in the mask's format with
// thousands grouped, dates as dates, text as text, totals bold, the report's column widths.
// The file appears whole or not at all; false with a message in error.
bool writeXlsx(const ReportTable &table, const QString &fileName, QString *error = nullptr);

// A sheet name Excel accepts: at most 31 characters, none of []:*?/\ and never empty.
QString sheetName(const QString &title);

} // namespace varnok::report
