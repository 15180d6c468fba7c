/*
 * Turns a report table into CSV bytes, cell by cell and line by line. toCsv joins csvStart and one
 * csvLine per row, and writeCsv hands the result to writeFileSafely.
 */
#include "CsvWriter.h"

#include "DisplayMask.h"
#include "SafeFile.h"


namespace varnok::report {
namespace {

QString numberText(const TableCell &c)
{
    // A masked 1234.5 with fraction "00" gives 1234,50; unmasked numbers keep up to 15 significant
    // digits.
    if (c.masked)
        return formatMasked(c.number, QStringLiteral("0.") + c.fraction, QStringLiteral(","));
    return QString::number(c.number, 'g', 15).replace(u'.', u',');
}

QString field(const TableCell &c)
{
    switch (c.type) {
    case TableCell::Type::Number:
        return numberText(c);
    case TableCell::Type::Date:
        return c.date.toString(QStringLiteral("dd.MM.yyyy"));
    case TableCell::Type::Text:
        break;
    }
    QString t = c.text;
    // The apostrophe goes in before quoting, so it lands inside the quotes. Numbers have returned
    // above, so a negative one gets none.
    if (!t.isEmpty() && QStringLiteral("=+-@\t\r").contains(t.front()))
        t.prepend(u'\'');
    if (t.contains(u';') || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r') || t != t.trimmed())
        t = u'"' + t.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return t;
}

} // namespace

QByteArray csvStart() { return QByteArray("\xEF\xBB\xBF"); }

QByteArray csvLine(const TableRow &row, int columns)
{
    QString line;
    int col = 0;
    // Cells must come in ascending column order. Cells a and b in columns 0 and 2 of 4 give a;;b;
    // with the gaps filled.
    for (const TableCell &c : row.cells) {
        for (; col < c.column; ++col)
            line += u';';
        line += field(c);
    }
    for (; col + 1 < columns; ++col)
        line += u';';
    return line.toUtf8() + "\r\n";
}

QByteArray toCsv(const ReportTable &table)
{
    const int columns = int(table.columnWidths.size());
    QByteArray out = csvStart();
    for (const TableRow &row : table.rows)
        out += csvLine(row, columns);
    return out;
}

bool writeCsv(const ReportTable &table, const QString &fileName, QString *error)
{
    return writeFileSafely(fileName, toCsv(table), error);
}

} // namespace varnok::report
