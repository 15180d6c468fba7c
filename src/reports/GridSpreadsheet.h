#pragma once
#include "GridExport.h"
#include "ReportTable.h"

namespace varnok {

// A grid's rows as a spreadsheet table: the column titles bold in the first row, then every
// row, widths as the grid has them.
report::ReportTable gridTable(const GridSheet &sheet);

// Lets every grid of the program export its rows through the report engine's writers.
void registerGridSpreadsheets();

} // namespace varnok
