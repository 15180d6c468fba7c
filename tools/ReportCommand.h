#pragma once
#include "Cli.h"

namespace varnok::cli {

// report KIND --from DD.MM.YYYY --to DD.MM.YYYY [--goods L] [--clients L] [--suppliers L]
// [--warehouses L] and any of --pdf F, --txt F, --xlsx F, --csv F: the report of a kind of
// the reports menu, prepared by the same step as its selection window's button, written as
// its preview would save it. Without a kind it lists the kinds. Needs a QApplication (the
// report windows are widgets, never shown).
int reportCommand(const QStringList &args, Output &io);

} // namespace varnok::cli
