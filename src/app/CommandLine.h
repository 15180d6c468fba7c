#pragma once
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace varnok {

// The program's own arguments (without its name). The program opens its windows only when it is
// given none; --help and --version are answered on the terminal before any window or display is
// needed. Returns the exit code when the program is to end right away, nothing when it is to start.
std::optional<int> answerCommandLine(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace varnok
