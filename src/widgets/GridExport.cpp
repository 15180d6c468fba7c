/*
 * Turns a grid into a GridSheet and hands it to a registered writer that makes the file. From the
 * context menu the path runs through exportGridAs, which asks for a name, to exportGrid, which has
 * gridSheet collect columns and rows and then calls the writer. The writer, the name prompt and
 * the folder functions are replaceable and shared by the whole program. With no writer registered,
 * the menu offers no export and exportGrid fails with a message.
 */
#include "GridExport.h"

#include "DBGrid.h"
#include "ErrorBox.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <utility>

namespace varnok {
namespace {

// A local static is made at its first use, so a writer can be registered at any point of start-up,
// whatever the order of initialisation between files.
GridWriter &writerInUse()
{
    static GridWriter w;
    return w;
}

GridSaveName &saveNameInUse()
{
    static GridSaveName f;
    return f;
}

GridFolders &foldersInUse()
{
    static GridFolders f;
    return f;
}

// Returns an empty name when the user cancels. A name from a registered prompt is used as given,
// without an extension being added.
QString askName(QWidget *parent, GridFile kind)
{
    QString name;
    if (saveNameInUse()) {
        name = saveNameInUse()(parent, kind);
    } else {
        const bool xlsx = kind == GridFile::Xlsx;
        name = QFileDialog::getSaveFileName(parent, xlsx ? QStringLiteral("Экспорт в Excel") : QStringLiteral("Экспорт в CSV"),
                                            gridExportFolder(),
                                            xlsx ? QStringLiteral("Книга Excel (*.xlsx)") : QStringLiteral("CSV (*.csv)"));
        // "склад" becomes "склад.xlsx", but "склад.05" already has the suffix "05" and is left
        // alone.
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    }
    // Told before anything is written, so the name is remembered even if the export then fails.
    if (!name.isEmpty() && foldersInUse().remember)
        foldersInUse().remember(name);
    return name;
}

GridSheet::Column columnOf(const QString &title, int width, const FieldDef *def)
{
    GridSheet::Column c;
    c.title = title;
    c.widthPx = width;
    if (!def)
        return c;
    switch (def->type) {
    case FieldType::Money:
        c.kind = GridSheet::Column::Kind::Number;
        c.masked = true; // money shows kopecks
        c.decimals = 2;
        break;
    case FieldType::Float:
        c.kind = GridSheet::Column::Kind::Number;
        // Only the exact format "0.00" counts; a format such as "0.000" leaves masked false and
        // decimals 0.
        c.masked = def->displayFormat == QLatin1String("0.00");
        c.decimals = c.masked ? 2 : 0;
        break;
    case FieldType::Integer:
    case FieldType::AutoInc:
        c.kind = GridSheet::Column::Kind::Number;
        break;
    case FieldType::Date:
        c.kind = GridSheet::Column::Kind::Date;
        break;
    case FieldType::String:
    case FieldType::Memo:
        break;
    }
    return c;
}

// Where a grid keeps the columns its exports write: "FIELD\tTitle" each.
constexpr const char *exportColumnsProperty = "varnokExportColumns";

} // namespace

// Replaces any earlier choice. An empty list makes the export follow the grid's visible columns
// again.
void setExportColumns(DBGrid *grid, const std::vector<ExportColumn> &columns)
{
    QStringList list;
    for (const ExportColumn &c : columns)
        list << c.field + u'\t' + c.title;
    grid->setProperty(exportColumnsProperty, list);
}

GridSheet gridSheet(DBGrid *grid)
{
    GridSheet s;
    s.title = grid->window()->windowTitle();
    DBGridModel *model = grid->gridModel();
    // Every row, not only the pages read for the screen.
    while (model->canFetchMore({}))
        model->fetchMore({});
    Dataset *ds = grid->dataset();
    // fields, shown and s.columns run in parallel, one entry per exported column; a column that is
    // skipped must be skipped in all three.
    std::vector<int> fields;
    std::vector<int> shown; // the grid's column of each exported one; -1: a field it does not show
    const QStringList chosen = grid->property(exportColumnsProperty).toStringList();
    if (!chosen.isEmpty() && ds) {
        for (const QString &entry : chosen) {
            // The title is everything after the first tab, so it may contain tabs itself; the
            // field name may not.
            const QString field = entry.section(u'\t', 0, 0), title = entry.section(u'\t', 1);
            // A chosen field the dataset does not have is left out without a message.
            const int f = ds->fieldIndex(field);
            if (f < 0)
                continue;
            int at = -1;
            for (int c = 0; c < model->columnCount() && at < 0; ++c)
                if (model->fieldIndex(c) == f)
                    at = c;
            // An empty title falls back to the grid's heading, or to the field name when the grid
            // does not show the field. Such a field also gets a width of 100, having no column to
            // measure.
            const QString own = at >= 0 ? model->headerData(at, Qt::Horizontal, Qt::DisplayRole).toString() : field;
            s.columns.push_back(columnOf(title.isEmpty() ? own : title, at >= 0 ? grid->columnWidth(at) : 100,
                                         &ds->fieldDef(f)));
            fields.push_back(f);
            shown.push_back(at);
        }
    } else {
        for (int c = 0; c < model->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            s.columns.push_back(columnOf(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                                         grid->columnWidth(c), model->fieldDef(c)));
            fields.push_back(model->fieldIndex(c));
            shown.push_back(c);
        }
    }
    // Without a dataset the sheet has its columns but no rows.
    if (!ds)
        return s;
    for (int r = 0; r < ds->rowCount(); ++r) {
        std::vector<QVariant> row;
        for (size_t c = 0; c < fields.size(); ++c) {
            const QVariant v = fields[c] < 0 ? QVariant() : ds->cell(r, fields[c]);
            switch (s.columns[c].kind) {
            case GridSheet::Column::Kind::Number:
                row.push_back(v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toDouble()));
                break;
            case GridSheet::Column::Kind::Date:
                row.push_back(v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toDate()));
                break;
            case GridSheet::Column::Kind::Text:
                // A shown column is written as the grid displays it, a field the grid does not
                // show as its plain value, and a column without a field stays empty.
                if (fields[c] < 0)
                    row.push_back(QVariant());
                else if (shown[c] >= 0)
                    row.push_back(model->data(model->index(r, shown[c]), Qt::DisplayRole));
                else
                    row.push_back(v.isNull() ? QVariant() : QVariant(v.toString()));
                break;
            }
        }
        s.rows.push_back(std::move(row));
    }
    return s;
}

void setGridWriter(GridWriter writer) { writerInUse() = std::move(writer); }

bool gridWriterRegistered() { return bool(writerInUse()); }

bool exportGrid(DBGrid *grid, const QString &fileName, GridFile kind, QString *error)
{
    if (!writerInUse()) {
        if (error)
            *error = QStringLiteral("Экспорт таблиц недоступен.");
        return false;
    }
    QString why;
    bool ok = false;
    // The sheet is collected inside the guard too, so an error while reading the remaining rows
    // also makes the export fail.
    const bool ran = guarded([&] { ok = writerInUse()(gridSheet(grid), fileName, kind, &why); });
    if (error)
        *error = why;
    // ran tells whether the guarded call got through, ok is the writer's own answer; success needs
    // both.
    return ran && ok;
}

void setGridFolders(GridFolders folders) { foldersInUse() = std::move(folders); }

QString gridExportFolder() { return foldersInUse().folder ? foldersInUse().folder() : QDir::homePath(); }

// Returns the prompt used until now, so a caller can put it back afterwards.
GridSaveName setGridSaveName(GridSaveName ask) { return std::exchange(saveNameInUse(), std::move(ask)); }

void exportGridAs(DBGrid *grid, GridFile kind)
{
    const QString name = askName(grid, kind);
    if (name.isEmpty())
        return;
    QString error;
    // A failure that left no reason text shows no message here.
    if (!exportGrid(grid, name, kind, &error) && !error.isEmpty())
        showDataError(error);
}

void DBGrid::contextMenuEvent(QContextMenuEvent *event) { showGridMenu(this, event->globalPos()); }

// The grid's own actions come first, and the separator is added only when there are some. A menu
// left empty is not opened.
void showGridMenu(DBGrid *grid, const QPoint &globalPos)
{
    QMenu menu(grid);
    menu.addActions(grid->actions());
    if (gridWriterRegistered()) {
        if (!menu.isEmpty())
            menu.addSeparator();
        menu.addAction(QStringLiteral("Экспорт в Excel…"), grid, [grid] { exportGridAs(grid, GridFile::Xlsx); });
        menu.addAction(QStringLiteral("Экспорт в CSV…"), grid, [grid] { exportGridAs(grid, GridFile::Csv); });
    }
    if (!menu.isEmpty())
        menu.exec(globalPos);
}

} // namespace varnok
