#pragma once
#include "ReportDefinition.h"
#include "ReportLayout.h"

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

namespace varnok::report {

// A report as rows of cells for a spreadsheet: every band the pages show, in the same order
// and with the same values, each line of a band one row; the columns are the report's own
// (the left edges of its data columns).
struct TableCell {
    enum class Type : quint8 { Text, Number, Date };
    int column = 0;
    Type type = Type::Text;
    double number = 0;  // rounded as the mask prints it
    QDate date;
    QString text;       // text cells: the text; numbers and dates: as printed
    QString fraction;   // numbers under a mask: its fraction digits ("00", "0#"); empty: none
    bool masked = false; // false: a number in general format
    bool bold = false;
    HAlign align = HAlign::Left;
};

struct TableRow {
    BandRole role = BandRole::Detail;
    // A footer or summary line whose caption is bold or says "Итого"/"Всего": bold throughout.
    bool total = false;
    std::vector<TableCell> cells; // by column, each column at most once
};

struct ReportTable {
    QString title;
    std::vector<Coord> columnWidths; // hundredths of a millimetre
    std::vector<TableRow> rows;
};

// Lays the job out once and keeps its rows.
ReportTable tabulate(const ReportJob &job);
// The same, each row handed on as it comes and not kept; `head` holds the title and the
// columns, which are known before the first row.
// `figures`: None leaves the printed text of figures and dates out (a file that keeps their
// values has no use for it).
using RowSink = std::function<void(const ReportTable &head, TableRow &&row)>;
enum class FigureText : quint8 { AsPrinted, None };
ReportTable tabulate(const ReportJob &job, const RowSink &sink, FigureText figures = FigureText::AsPrinted);

// The spreadsheet files of a report, written from its rows.
enum class SpreadsheetKind { Xlsx, Csv };
// The job's rows go to the file as they are read, none kept and no page laid out; `rows`, when
// given, takes how many were written.
bool saveSpreadsheet(const ReportJob &job, const QString &fileName, SpreadsheetKind kind, QString *error = nullptr,
                     qint64 *rows = nullptr);
bool saveSpreadsheet(const ReportTable &table, const QString &fileName, SpreadsheetKind kind,
                     QString *error = nullptr);
// Rows made one at a time and written as they come: `next` fills the row it is given and
// returns false once there is none. `head` holds the title and the columns.
using RowSource = std::function<bool(TableRow &row)>;
bool saveSpreadsheet(const ReportTable &head, const RowSource &next, const QString &fileName, SpreadsheetKind kind,
                     QString *error = nullptr);

} // namespace varnok::report
