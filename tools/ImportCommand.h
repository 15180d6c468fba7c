#pragma once
#include "Cli.h"

namespace varnok::cli {

// import goods FILE --warehouse N --group N [--dry-run]: products from a workbook (.xlsx) or
// CSV into a goods group; all rows are checked first, and any bad row stores nothing.
int importCommand(const QStringList &args, Output &io);

} // namespace varnok::cli
