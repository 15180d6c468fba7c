#pragma once
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class QPoint;
class QWidget;

namespace varnok {

class DBGrid;

// A grid's rows as the grid shows them, for a spreadsheet: its columns with their titles and
// widths, every row of its dataset (not only those on the screen), numbers as numbers in
// their field's format, dates as dates.
struct GridSheet {
    struct Column {
        enum class Kind { Text, Number, Date };
        QString title;
        int widthPx = 0;
        Kind kind = Kind::Text;
        bool masked = false; // a number with its field's fixed decimals
        int decimals = 0;
    };
    QString title; // the window's caption
    std::vector<Column> columns;
    std::vector<std::vector<QVariant>> rows; // null: an empty cell
};

GridSheet gridSheet(DBGrid *grid);

// The columns a grid's exports write when they are to be others than those it shows: fields of
// its dataset, in this order, with their titles (empty: the shown column's own). A list that is
// read back in (the goods) carries every column its import reads.
struct ExportColumn {
    QString field;
    QString title;
};
void setExportColumns(DBGrid *grid, const std::vector<ExportColumn> &columns);

// The spreadsheet writers live above the widgets; the program registers them at start-up.
// While none is registered the grids offer no export.
enum class GridFile { Xlsx, Csv };
using GridWriter = std::function<bool(const GridSheet &, const QString &fileName, GridFile kind, QString *error)>;
void setGridWriter(GridWriter writer);
bool gridWriterRegistered();
bool exportGrid(DBGrid *grid, const QString &fileName, GridFile kind, QString *error = nullptr);

// Where the export's save dialog opens, and what it remembers of the file chosen; the program
// registers the folders its other file dialogs use. Unset: the home folder, nothing kept.
struct GridFolders {
    std::function<QString()> folder;
    std::function<void(const QString &chosenFile)> remember;
};
void setGridFolders(GridFolders folders);
QString gridExportFolder();

// The save dialog of the export; tests put their own answer here (empty: cancelled).
using GridSaveName = std::function<QString(QWidget *parent, GridFile kind)>;
GridSaveName setGridSaveName(GridSaveName ask);

// The grid's context menu: the actions its window gave it, then «Экспорт в Excel…» and
// «Экспорт в CSV…».
void showGridMenu(DBGrid *grid, const QPoint &globalPos);
// The export command of the menu: asks the name, writes, says what failed.
void exportGridAs(DBGrid *grid, GridFile kind);

} // namespace varnok
