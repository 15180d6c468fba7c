#include "Cli.h"

#include "DataError.h"
#include "ImportCommand.h"
#include "PrintCommand.h"
#include "ReportCommand.h"
#include "VarnokVersion.h"

namespace varnok::cli {

const std::vector<Command> &commands()
{
    static const std::vector<Command> list = {
        {QStringLiteral("init"), {}, QStringLiteral("создать пустые таблицы в папке базы данных"), initCommand},
        {QStringLiteral("demo"), QStringLiteral("[--big]"),
         QStringLiteral("заполнить пустую базу демонстрационными данными (--big: большой набор для замеров)"),
         demoCommand},
        {QStringLiteral("check"), {}, QStringLiteral("проверить целостность базы данных и состав таблиц"),
         checkCommand},
        {QStringLiteral("backup"), QStringLiteral("[FILE]"),
         QStringLiteral("сделать резервную копию базы данных (можно при работающей программе); без FILE — "
                        "в папку backup рядом с базой, с датой в имени"),
         backupCommand},
        {QStringLiteral("restore"), QStringLiteral("FILE"),
         QStringLiteral("восстановить базу данных из копии FILE (программа должна быть закрыта); прежняя база "
                        "сохраняется в папке backup"),
         restoreCommand},
        {QStringLiteral("upgrade"), {},
         QStringLiteral("привести базу данных старого вида к новому, сделав сначала её копию"), upgradeCommand},
        {QStringLiteral("print"), QStringLiteral("invoice|waybill|order --doc ID | cash --date ДД.ММ.ГГГГ  --pdf FILE --txt FILE"),
         QStringLiteral("напечатать документ или страницу кассовой книги в PDF и/или текстовый файл"), printCommand},
        {QStringLiteral("report"), QStringLiteral("[ВИД --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ --pdf FILE ...]"),
         QStringLiteral("отчёт из меню «Отчеты» в файлы; без вида — список видов"), reportCommand},
        {QStringLiteral("import"), QStringLiteral("goods FILE --warehouse N --group N [--dry-run]"),
         QStringLiteral("загрузить товары в группу из книги Excel или CSV"), importCommand},
    };
    return list;
}

static void printUsage(QTextStream &s)
{
    s << "Использование: varnok-cli <команда> [параметры]\n"
      << "Папка базы данных берётся из переменной окружения VARNOK_DB.\n\nКоманды:\n";
    for (const auto &c : commands()) {
        QString head = c.name + (c.usage.isEmpty() ? QString() : QLatin1Char(' ') + c.usage);
        s << "  " << head.leftJustified(14) << ' ' << c.summary << '\n';
    }
}

int dispatch(const QStringList &args, Output &io)
{
    if (args.isEmpty()) {
        printUsage(io.err);
        return 2;
    }
    const QString name = args.front();
    if (name == QLatin1String("help") || name == QLatin1String("--help") || name == QLatin1String("-h")) {
        printUsage(io.out);
        return 0;
    }
    if (name == QLatin1String("--version")) {
        io.out << "varnok-cli " << VARNOK_VERSION << '\n';
        return 0;
    }
    for (const auto &c : commands()) {
        if (c.name != name)
            continue;
        try {
            return c.run(args.mid(1), io);
        } catch (const DataError &e) {
            io.err << "Ошибка: " << e.message() << '\n';
            return 1;
        }
    }
    io.err << "Неизвестная команда: " << name << "\n\n";
    printUsage(io.err);
    return 2;
}

} // namespace varnok::cli
