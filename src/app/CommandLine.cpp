/*
 * Answers the program's arguments as text on the two streams it is handed. A lone --help, -h or
 * --version writes to out and gives 0, an empty list gives nullopt so that start-up goes on, and
 * whatever else is left goes to err with 2.
 */
#include "CommandLine.h"

#include "VarnokVersion.h"

namespace varnok {

namespace {

void printHelp(QTextStream &s)
{
    s << "Использование: varnok [--help | --version]\n"
      << "Программа складского учета \"Варнок\": товары по складам и группам, приход и расход,\n"
      << "касса, печать документов и отчётов.\n\n"
      << "База данных — файл varnok.sqlite в папке, которую называет переменная окружения VARNOK_DB\n"
      << "(если она не задана — ~/.local/share/varnok/db). Пустую базу создаёт varnok-cli init,\n"
      << "демонстрационные данные загружает varnok-cli demo.\n\n"
      << "Параметры:\n"
      << "  -h, --help     показать эту справку и выйти\n"
      << "      --version  показать версию программы и выйти\n";
}

} // namespace

std::optional<int> answerCommandLine(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.isEmpty())
        return std::nullopt;
    const QString &a = args.front();
    if (args.size() == 1 && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
        printHelp(out);
        return 0;
    }
    if (args.size() == 1 && a == QLatin1String("--version")) {
        out << "varnok " << VARNOK_VERSION << '\n';
        return 0;
    }
    // Anything else is a mistake the user should hear of, not silently ignored.
    const QString &bad = (a == QLatin1String("--help") || a == QLatin1String("-h") || a == QLatin1String("--version"))
                             ? args.at(1)
                             : a;
    // A known option reaches this point only with something after it, so args.at(1) exists and is
    // the word to name: both "--help foo" and "foo --help" report foo.
    err << "varnok: неизвестный параметр «" << bad << "»\n"
        << "Справка: varnok --help\n";
    return 2;
}

} // namespace varnok
