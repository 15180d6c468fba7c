/*
 * Loads products from a file into a goods group, or only checks them with --dry-run. The arguments
 * are checked in full before the database is opened, so a mistyped command touches no data and
 * ends with code 2. importGoodsFile then does the reading and storing, and its result decides the
 * rest: problems go to the error stream with code 1, and the counts of added and updated products
 * go to the output with code 0.
 */
#include "ImportCommand.h"

#include "Database.h"
#include "GoodsImport.h"
#include "Schema.h"
#include "SheetReader.h"

namespace varnok::cli {

namespace {

int usage(Output &io, const QString &why)
{
    io.err << why << '\n'
           << "Использование: varnok-cli import goods FILE --warehouse N --group N [--dry-run]\n"
           << "FILE — книга Excel (.xlsx) или CSV со столбцами «Шифр», «Наименование товара», «Ед. изм.»,\n"
           << "«Цена закупочная», «Цена продажная»; N — коды склада (ID_SKLAD) и группы (ID_KATEG).\n";
    return 2;
}

// Writes to *id even when it returns false, so the result must be checked first: "12x" leaves 0,
// "-5" leaves -5, and both are refused. "0" converts but is refused too, because a code must be
// positive.
bool parseId(const QString &text, qint64 *id)
{
    bool ok = false;
    *id = text.toLongLong(&ok);
    return ok && *id > 0;
}

} // namespace

int importCommand(const QStringList &args, Output &io)
{
    if (args.isEmpty() || args.front() != u"goods")
        return usage(io, args.isEmpty() ? QStringLiteral("Не указано, что загружать.")
                                        : QStringLiteral("Загружать можно только товары (goods): %1").arg(args.front()));
    QString file;
    qint64 warehouse = 0, group = 0;
    bool dryRun = false, haveWarehouse = false, haveGroup = false;
    // Starts at 1 because args[0] is the word "goods" checked above.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--dry-run") {
            dryRun = true;
        } else if (a == u"--warehouse" || a == u"--group") {
            if (i + 1 >= args.size())
                return usage(io, QStringLiteral("Нет значения у параметра %1.").arg(a));
            qint64 *target = a == u"--warehouse" ? &warehouse : &group;
            // The increment steps onto the value, so args[i] in the message below is already the
            // value and not the option. Whatever follows is taken as the value: in "--warehouse
            // --group 3" the text "--group" is refused as a code.
            if (!parseId(args[++i], target))
                return usage(io, QStringLiteral("%1: нужен код (целое число), а не «%2».").arg(a, args[i]));
            (a == u"--warehouse" ? haveWarehouse : haveGroup) = true;
        } else if (a.startsWith(u"--")) {
            return usage(io, QStringLiteral("Неизвестный параметр: %1").arg(a));
        } else if (file.isEmpty()) {
            file = a;
        } else {
            return usage(io, QStringLiteral("Лишний аргумент: %1").arg(a));
        }
    }
    if (file.isEmpty())
        return usage(io, QStringLiteral("Не указан файл."));
    if (!haveWarehouse || !haveGroup)
        return usage(io, QStringLiteral("Укажите --warehouse N и --group N."));

    Database db;
    db.setSchema(&schema());
    db.open();
    const GoodsImportResult r = importGoodsFile(db, file, warehouse, group, dryRun);
    if (!r.problems.isEmpty()) {
        for (const QString &p : r.problems)
            io.err << p << '\n';
        if (r.unlistedProblems > 0)
            io.err << "… и ещё строк с ошибками: " << r.unlistedProblems << ".\n";
        io.err << "Ничего не сохранено.\n";
        return 1;
    }
    const QString note = r.elsewhereNote(dryRun);
    // The separating space is added only with a note, so an empty note leaves no stray blank in
    // the message.
    const QString after = note.isEmpty() ? QString() : QLatin1Char(' ') + note;
    if (dryRun)
        io.out << "Проверка пройдена: будет добавлено товаров " << r.added << ", обновлено " << r.updated << "." << after
               << " Ничего не сохранено (--dry-run).\n";
    else
        io.out << "Добавлено товаров: " << r.added << ", обновлено: " << r.updated << "." << after << '\n';
    return 0;
}

} // namespace varnok::cli
