#pragma once
#include "Cli.h"

namespace varnok::cli {

// print invoice|waybill|order|upd --doc ID_SALE, print expense-order --doc ID_ISHOD_KASSA, print
// cash --date DD.MM.YYYY, print count-sheet|count-blank|variance|write-off|transfer --doc N (the
// warehouse document's key); each with --pdf FILE and/or --txt FILE (or --xlsx, --csv). Lays the form
// out as its window would and saves it as its preview would. Needs a QGuiApplication (fonts for
// measuring).
int printCommand(const QStringList &args, Output &io);

} // namespace varnok::cli
