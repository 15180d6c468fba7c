#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class QIODevice;

namespace varnok::sheet {

// One cell of a sheet as it was stored: a formula counts by its cached value and is never
// evaluated; one without a cached value is an error cell.
struct Cell {
    enum class Kind : quint8 { Empty, Text, Number, Error };
    Kind kind = Kind::Empty;
    QString text;     // text, or the stored form of a number, or the error's description
    double number = 0;
    bool formula = false;
};

struct Row {
    int number = 0; // as the spreadsheet numbers it, from 1
    std::vector<Cell> cells; // by column from A; shorter rows have no more cells
};

// What a file may cost before it is refused: an archive that unpacks to more, or a table of
// strings or rows beyond these, is taken for hostile or broken.
struct Limits {
    qint64 entryBytes = 128ll << 20;   // one part of the workbook, unpacked
    qint64 sharedStrings = 2'000'000;
    qint64 textChars = 64ll << 20;     // all shared strings together
    int rows = 1'048'576;              // Excel's own limit
    int columns = 1024;                // cells further right are ignored
    qint64 rowChars = 4ll << 20;       // one row of CSV (a quote never closed would run to the end)
};

// Takes each row as it is read, so that a large file is never held whole; returning false
// stops the reading (which is then no failure).
using RowSink = std::function<bool(Row &&)>;

// CSV is read in pieces of this many bytes.
constexpr qint64 csvPieceBytes = 1 << 20;

// The first sheet of an Excel workbook (.xlsx). False with a message in error for anything
// that is no workbook, is damaged or exceeds the limits.
bool readXlsx(QIODevice *device, std::vector<Row> *rows, QString *error, const Limits &limits = {});
// CSV as spreadsheets write it: UTF-8 (with or without a BOM) or Windows-1251, the separator
// ';', ',' or a tab, whichever the first line uses, fields in double quotes as needed.
bool readCsv(const QByteArray &data, std::vector<Row> *rows, QString *error, const Limits &limits = {});
// A file by its content: a zip archive is read as a workbook, anything else as CSV.
bool readSheetFile(const QString &fileName, std::vector<Row> *rows, QString *error, const Limits &limits = {});

// The same, row by row. CSV is read as it comes (twice: once to tell its encoding), a
// workbook's sheet as it is unpacked. A file damaged further on fails after rows were taken:
// whoever stores them as they come must undo that.
bool readXlsx(QIODevice *device, const RowSink &take, QString *error, const Limits &limits = {});
bool readCsv(QIODevice *device, const RowSink &take, QString *error, const Limits &limits = {});
bool readSheetFile(const QString &fileName, const RowSink &take, QString *error, const Limits &limits = {});

} // namespace varnok::sheet
