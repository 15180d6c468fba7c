#pragma once
#include "Cli.h"

namespace varnok::cli {

// print invoice|waybill|order --doc ID_SALE, print cash --date DD.MM.YYYY; each with --pdf FILE
// and/or --txt FILE. Lays the form out as its window would and saves it as its preview would.
// Needs a QGuiApplication (fonts for measuring).
int printCommand(const QStringList &args, Output &io);

} // namespace varnok::cli
