// journal: the journal of changes, printed or written to a workbook or a CSV file.
#include "Cli.h"

#include "Database.h"
#include "GridExport.h"
#include "GridSpreadsheet.h"
#include "Journal.h"
#include "ReportTable.h"
#include "Schema.h"

#include <QDateTime>

namespace varnok::cli {

namespace {

const char *const usage =
    "Использование: varnok-cli journal [--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] [--table ИМЯ] [--csv FILE|--xlsx FILE]\n";

// Turns "2024-03-05 14:07:09" into "05.03.2024 14:07:09". A stamp that does not parse in that form
// is shown as stored, so an odd row still shows its time text instead of an empty cell.
QString shownMoment(const QString &stamp)
{
    const QDateTime t = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : stamp;
}

} // namespace

// Returns 2 for bad arguments, 1 when the database has no journal table or the file could not be
// written, and 0 otherwise. The arguments are settled before the database is opened. The rows are
// then gathered into one sheet, which feeds both the file and the printed form.
int journalCommand(const QStringList &args, Output &io)
{
    JournalFilter filter;
    QString csv, xlsx;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &opt = args[i];
        // Each option here takes a value, so a lone last argument is reported as lacking one, even
        // when the option itself is unknown.
        if (i + 1 >= args.size()) {
            io.err << "Не указано значение параметра " << opt << '\n' << usage;
            return 2;
        }
        // Together with the loop's own increment this moves two arguments at a time.
        const QString v = args[++i];
        if (opt == u"--from" || opt == u"--to") {
            const QDate d = QDate::fromString(v, QStringLiteral("dd.MM.yyyy"));
            if (!d.isValid()) {
                io.err << "Дата " << opt << " указывается как ДД.ММ.ГГГГ, а не «" << v << "».\n" << usage;
                return 2;
            }
            (opt == u"--from" ? filter.from : filter.to) = d;
        } else if (opt == u"--table") {
            // The typed name is first brought to its canonical form and then looked up among the
            // journaled tables; the filter gets the name from that list, not the user's spelling.
            const JournaledTable *t = journaledTable(canonicalTableName(v));
            if (!t) {
                QStringList names;
                for (const JournaledTable &j : journaledTables())
                    names << j.table;
                io.err << "Таблицы «" << v << "» нет в журнале изменений. Журнал ведётся по таблицам: "
                       << names.join(QStringLiteral(", ")) << '\n';
                return 2;
            }
            // Assigns rather than appends, so a repeated --table replaces the earlier one.
            filter.tables = {t->table};
        } else if (opt == u"--csv") {
            csv = v;
        } else if (opt == u"--xlsx") {
            xlsx = v;
        } else {
            io.err << "Неизвестный параметр: " << opt << '\n' << usage;
            return 2;
        }
    }
    if (!csv.isEmpty() && !xlsx.isEmpty()) {
        io.err << "Укажите один файл: --csv или --xlsx.\n" << usage;
        return 2;
    }
    // Compared only when both ends are given; a missing end stays an invalid QDate. Equal dates
    // pass and ask for a single day.
    if (filter.from.isValid() && filter.to.isValid() && filter.from > filter.to) {
        io.err << "Начало периода позже его конца.\n";
        return 2;
    }
    Database db;
    db.setSchema(&schema());
    db.open();
    if (!db.tableExists(QStringLiteral("JURNAL"))) {
        io.err << "В базе данных " << db.displayName()
               << " нет журнала изменений: она создана прежней версией программы; его добавит команда "
                  "varnok-cli upgrade\n";
        return 1;
    }
    // Rows another tool added since the program last wrote are sealed before anyone reads them.
    sealJournal(db);
    auto st = db.prepare(journalSelect(filter));
    if (!filter.user.isEmpty())
        st.bind(QStringLiteral("SCOPE"), filter.user);

    using Kind = GridSheet::Column::Kind;
    GridSheet sheet;
    sheet.title = QStringLiteral("Журнал изменений");
    // The order must match the columns journalSelect returns, because cells are copied by
    // position. A column added here also needs the count of 9 in the loop below changed, and the
    // time must stay at index 1, where it is reformatted.
    sheet.columns = {{QStringLiteral("№"), 60, Kind::Number},         {QStringLiteral("Время"), 140},
                     {QStringLiteral("Пользователь"), 110},           {QStringLiteral("Рабочее место"), 120},
                     {QStringLiteral("Таблица"), 90},                 {QStringLiteral("Запись"), 60, Kind::Number},
                     {QStringLiteral("Документ"), 70, Kind::Number},  {QStringLiteral("Действие"), 90},
                     {QStringLiteral("Изменения"), 600}};
    while (st.step()) {
        std::vector<QVariant> row;
        for (int c = 0; c < 9; ++c)
            row.push_back(st.value(c));
        row[1] = shownMoment(row[1].toString());
        sheet.rows.push_back(std::move(row));
    }
    // At most one of the two names is set by now, so this picks whichever was given; an empty
    // result means the journal is printed.
    const QString file = csv.isEmpty() ? xlsx : csv;
    if (!file.isEmpty()) {
        QString why;
        if (!report::saveSpreadsheet(gridTable(sheet), file,
                                     csv.isEmpty() ? report::SpreadsheetKind::Xlsx : report::SpreadsheetKind::Csv, &why)) {
            io.err << "Файл " << file << " не записан: " << why << '\n';
            return 1;
        }
        io.out << "Записей журнала: " << sheet.rows.size() << ", записаны в " << file << '\n';
        return 0;
    }
    // The printed form is tab-separated: a line of titles, a line for each row, and then the
    // count, which is not a row of the table.
    QStringList head;
    for (const auto &c : sheet.columns)
        head << c.title;
    io.out << head.join(QLatin1Char('\t')) << '\n';
    for (const auto &row : sheet.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << v.toString();
        io.out << cells.join(QLatin1Char('\t')) << '\n';
    }
    io.out << "Записей журнала: " << sheet.rows.size() << '\n';
    return 0;
}

} // namespace varnok::cli
