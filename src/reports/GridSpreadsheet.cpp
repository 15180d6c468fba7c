#include "GridSpreadsheet.h"

#include "DisplayMask.h"
#include "UserSettings.h"

namespace varnok {

namespace {

// The columns of the grid and their titles, bold, as the table's first row.
report::ReportTable gridHead(const GridSheet &sheet, report::TableRow *titles)
{
    using report::TableCell;
    report::ReportTable t;
    t.title = sheet.title;
    titles->role = report::BandRole::ColumnHeader;
    for (size_t c = 0; c < sheet.columns.size(); ++c) {
        const GridSheet::Column &col = sheet.columns[c];
        t.columnWidths.push_back(report::Coord(col.widthPx * 2540 / 96)); // screen pixels at 96 dpi
        TableCell cell;
        cell.column = int(c);
        cell.text = col.title;
        cell.bold = true;
        titles->cells.push_back(cell);
    }
    return t;
}

// One row of the grid as the spreadsheet's row.
report::TableRow gridRow(const GridSheet &sheet, const std::vector<QVariant> &values)
{
    using report::TableCell;
    report::TableRow row;
    for (size_t c = 0; c < values.size() && c < sheet.columns.size(); ++c) {
        const QVariant &v = values[c];
        if (v.isNull() || !v.isValid())
            continue;
        const GridSheet::Column &col = sheet.columns[c];
        TableCell cell;
        cell.column = int(c);
        switch (col.kind) {
        case GridSheet::Column::Kind::Number:
            cell.type = TableCell::Type::Number;
            cell.masked = col.masked;
            cell.fraction = QString(col.decimals, u'0');
            cell.number = v.toDouble();
            if (col.masked) // as the grid shows it
                cell.number = report::formatMasked(cell.number, QStringLiteral("0.") + cell.fraction,
                                                   QStringLiteral(".")).toDouble();
            break;
        case GridSheet::Column::Kind::Date:
            cell.type = TableCell::Type::Date;
            cell.date = v.toDate();
            break;
        case GridSheet::Column::Kind::Text:
            cell.text = v.toString();
            if (cell.text.isEmpty())
                continue;
            break;
        }
        row.cells.push_back(std::move(cell));
    }
    return row;
}

} // namespace

report::ReportTable gridTable(const GridSheet &sheet)
{
    report::TableRow titles;
    report::ReportTable t = gridHead(sheet, &titles);
    t.rows.push_back(std::move(titles));
    for (const std::vector<QVariant> &values : sheet.rows)
        t.rows.push_back(gridRow(sheet, values));
    return t;
}

void registerGridSpreadsheets()
{
    // The export opens where the report preview saved last, and the preview then where it wrote.
    setGridFolders({[] { return report::rememberedFolder(QStringLiteral("reportSave")); },
                    [](const QString &file) { report::rememberFolder(QStringLiteral("reportSave"), file); }});
    // The rows go to the file as they are converted, as a report's do, none of them copied
    // into a table first.
    setGridWriter([](const GridSheet &sheet, const QString &fileName, GridFile kind, QString *error) {
        report::TableRow titles;
        const report::ReportTable head = gridHead(sheet, &titles);
        size_t next = 0;
        bool titled = false;
        return report::saveSpreadsheet(
            head,
            [&](report::TableRow &row) {
                if (!titled) {
                    titled = true;
                    row = std::move(titles);
                    return true;
                }
                if (next >= sheet.rows.size())
                    return false;
                row = gridRow(sheet, sheet.rows[next++]);
                return true;
            },
            fileName, kind == GridFile::Xlsx ? report::SpreadsheetKind::Xlsx : report::SpreadsheetKind::Csv, error);
    });
}

} // namespace varnok
