/*
 * Runs varnok-cli from one table of commands: dispatch looks up the first argument there and hands
 * the rest to that entry's function, and printUsage builds the help from the same entries. A
 * command added to the table is therefore both found and listed. The result is 0 for help and
 * version, 2 for a missing or unknown command, 1 when a command throws DataError, and otherwise
 * what the command itself returns.
 */
#include "Cli.h"

#include "DataError.h"
#include "ImportCommand.h"
#include "PrintCommand.h"
#include "ReportCommand.h"
#include "VarnokVersion.h"

namespace varnok::cli {

// Built on the first call and kept until the program ends, so the reference stays valid. The order
// here is the order in the help. The usage text is only shown, never checked against the
// arguments: each command has to refuse what it does not accept, as checkCommand does.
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
         QStringLiteral("привести базу данных старого вида к новому (файл — сделав сначала его копию) "
                        "и добавить индексы, появившиеся позже"), upgradeCommand},
        {QStringLiteral("copy"), QStringLiteral("FROM TO"),
         QStringLiteral("скопировать всю базу данных FROM в пустую базу TO (папку или сервер: postgresql://… или "
                        "service=ИМЯ) и сверить копию, например: varnok-cli copy ~/.local/share/varnok/db "
                        "service=firm"),
         copyCommand},
        {QStringLiteral("print"), QStringLiteral("ФОРМА --doc ID | cash --date ДД.ММ.ГГГГ [--pdf FILE] [--txt FILE] "
                                                "[--xlsx FILE] [--csv FILE]"),
         QStringLiteral("напечатать документ (invoice, waybill, order, upd, expense-order, return-in, return-out, "
                        "count-sheet, count-blank, variance, write-off, transfer) или страницу кассовой книги "
                        "в файлы; подробно: varnok-cli print --help"),
         printCommand},
        {QStringLiteral("report"), QStringLiteral("[ВИД --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ --pdf FILE ...]"),
         QStringLiteral("отчёт из меню «Отчеты» в файлы; без вида — список видов"), reportCommand},
        {QStringLiteral("import"), QStringLiteral("goods FILE --warehouse N --group N [--dry-run]"),
         QStringLiteral("загрузить товары в группу из книги Excel или CSV"), importCommand},
        {QStringLiteral("lock-date"), QStringLiteral("[ДД.ММ.ГГГГ|--clear]"),
         QStringLiteral("показать, установить или снять дату запрета изменений: документы по эту дату "
                        "включительно нельзя создать, изменить или удалить"),
         lockDateCommand},
        {QStringLiteral("users"), QStringLiteral("list | add ИМЯ --role РОЛЬ | role ИМЯ РОЛЬ | password ИМЯ | remove ИМЯ"),
         QStringLiteral("пользователи базы данных на сервере и их роли: administrator, accountant, storekeeper, seller; "
                        "пароль вводится без отображения (или --password-stdin)"),
         usersCommand},
        {QStringLiteral("journal"), QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] [--table ИМЯ] [--csv FILE|--xlsx FILE]"),
         QStringLiteral("журнал изменений: кто, когда и что изменил, за период и по таблице; на экран или в файл"),
         journalCommand},
    };
    return list;
}

// Words of text broken into lines of at most width characters (a longer word keeps its line).
static QStringList wrapped(const QString &text, qsizetype width)
{
    QStringList lines;
    QString line;
    // Skipping empty parts makes a run of spaces count as one, and the words are joined again with
    // single spaces.
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the space before the word: with a width of 10, a line of 4 and a word of 6 make
        // 11, so the word starts a new line. Without the test for an empty line, a word longer
        // than the width would first put out a blank one.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The last line is still pending when the words run out. A text without words gives an empty
    // list.
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// Fits an 80-column terminal: a long command line gets a line of its own and every summary
// is broken at words under its column, so that no line wraps into the next one's place.
static void printUsage(QTextStream &s)
{
    // Summaries start after 17 characters and so have 62 left; the width of 79 keeps the last
    // column of the terminal free.
    constexpr qsizetype column = 17, width = 79;
    const QString indent(column, QLatin1Char(' '));
    s << "Использование: varnok-cli <команда> [параметры]\n"
      << "Папка базы данных берётся из переменной окружения VARNOK_DB.\n\nКоманды:\n";
    for (const auto &c : commands()) {
        const QString head = c.name + (c.usage.isEmpty() ? QString() : QLatin1Char(' ') + c.usage);
        const QStringList summary = wrapped(c.summary, width - column);
        // The 3 stands for two spaces before the head and at least one after it, so a head of up
        // to 14 characters shares a line with its summary. "backup [FILE]" has 13 and fits.
        if (head.size() + 3 > column) {
            // Four less than the full width, because continuation lines are indented by four; the
            // first line, indented by two, fits as well.
            const QStringList lines = wrapped(head, width - 4);
            for (qsizetype i = 0; i < lines.size(); ++i)
                s << (i == 0 ? "  " : "    ") << lines[i] << '\n';
            for (const QString &line : summary)
                s << indent << line << '\n';
            continue;
        }
        // Two spaces, the head padded to 14 and one more space make 17, the same column as the
        // indent of the following lines. The head is printed with the first summary line, so a
        // command with an empty summary would not appear at all.
        for (qsizetype i = 0; i < summary.size(); ++i)
            s << (i == 0 ? QStringLiteral("  ") + head.leftJustified(column - 3) + QLatin1Char(' ') : indent)
              << summary[i] << '\n';
    }
}

// Expects the arguments without the program's own name, the command first. Help and version are
// matched before the table, so an entry under one of those names would never run.
int dispatch(const QStringList &args, Output &io)
{
    if (args.isEmpty()) {
        // Usage shown because of a mistake goes to the error stream with code 2; usage that was
        // asked for goes to the normal output with code 0.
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
        // Only DataError is turned into a message here; any other exception passes on to the
        // caller. Commands can thus let a database failure escape, as checkCommand does when
        // opening fails.
        try {
            return c.run(args.mid(1), io);
        } catch (const DataError &e) {
            io.err << "Ошибка: " << e.message() << '\n';
            if (!e.detail().isEmpty())
                io.err << "Подробности: " << e.detail() << '\n';
            return 1;
        }
    }
    // Reached only when no entry matched, since a match returns from inside the loop. Names must
    // match exactly, case included.
    io.err << "Неизвестная команда: " << name << "\n\n";
    printUsage(io.err);
    return 2;
}

} // namespace varnok::cli
