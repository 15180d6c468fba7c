#include "GridSpreadsheet.h"

#include "DisplayMask.h"
#include "UserSettings.h"

namespace varnok {

report::ReportTable gridTable(const GridSheet &sheet)
{
    using report::TableCell;
    report::ReportTable t;
    t.title = sheet.title;
    report::TableRow head;
    head.role = report::BandRole::ColumnHeader;
    for (size_t c = 0; c < sheet.columns.size(); ++c) {
        const GridSheet::Column &col = sheet.columns[c];
        t.columnWidths.push_back(report::Coord(col.widthPx * 2540 / 96)); // screen pixels at 96 dpi
        TableCell cell;
        cell.column = int(c);
        cell.text = col.title;
        cell.bold = true;
        head.cells.push_back(cell);
    }
    t.rows.push_back(std::move(head));
    for (const std::vector<QVariant> &values : sheet.rows) {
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
        t.rows.push_back(std::move(row));
    }
    return t;
}

void registerGridSpreadsheets()
{
    // The export opens where the report preview saved last, and the preview then where it wrote.
    setGridFolders({[] { return report::rememberedFolder(QStringLiteral("reportSave")); },
                    [](const QString &file) { report::rememberFolder(QStringLiteral("reportSave"), file); }});
    setGridWriter([](const GridSheet &sheet, const QString &fileName, GridFile kind, QString *error) {
        return report::saveSpreadsheet(gridTable(sheet), fileName,
                                       kind == GridFile::Xlsx ? report::SpreadsheetKind::Xlsx : report::SpreadsheetKind::Csv,
                                       error);
    });
}

} // namespace varnok
