/*
 * Turns a report table into a one-sheet Excel workbook through libxlsxwriter. Each table row
 * passes cell by cell through Formats, which picks a shared cell format, and writeCell, which
 * picks the Excel cell type. The first error code stops the writing and is carried past the
 * closing of the workbook to the message. The result reaches its final name only after a
 * successful close.
 */
#include "XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cstdio>
#include <xlsxwriter.h>

namespace varnok::report {
namespace {

// Excel keeps at most this many characters in a cell.
constexpr qsizetype cellLimit = 32767;

// A column's width in Excel's units (widths of the digit 0 of the default font, 7 pixels at
// 96 dpi, plus 5 pixels of padding).
double excelWidth(Coord w)
{
    // Hundredths of a millimetre to inches to pixels: 2540 gives 96 pixels and a width of (96 - 5)
    // / 7 = 13. Anything under 12 pixels is raised to 1.
    const double pixels = w / 100.0 / 25.4 * 96.0;
    return std::max(1.0, (pixels - 5.0) / 7.0);
}

// Hands out one format per distinct look, so that cells alike share it. The workbook owns the
// formats, so the cached pointers must not be used after workbook_close.
class Formats {
public:
    explicit Formats(lxw_workbook *wb) : wb_(wb) {}

    lxw_format *of(const TableCell &c)
    {
        QString numFormat;
        if (c.type == TableCell::Type::Number && c.masked)
            numFormat = QStringLiteral("#,##0") + (c.fraction.isEmpty() ? QString() : QLatin1Char('.') + c.fraction);
        else if (c.type == TableCell::Type::Date)
            numFormat = QStringLiteral("dd.mm.yyyy");
        // Alignment counts for text only; other types use Left here, so a differing align does not
        // create a second, identical format.
        const QString key = numFormat + QLatin1Char('|') + QChar(c.bold ? u'b' : u'-') +
                            QChar(u'0' + int(c.type == TableCell::Type::Text ? c.align : HAlign::Left));
        if (lxw_format *f = cache_.value(key))
            return f;
        lxw_format *f = workbook_add_format(wb_);
        if (!numFormat.isEmpty())
            format_set_num_format(f, numFormat.toUtf8().constData());
        if (c.bold)
            format_set_bold(f);
        if (c.type == TableCell::Type::Text && c.align != HAlign::Left)
            format_set_align(f, c.align == HAlign::Center ? LXW_ALIGN_CENTER : LXW_ALIGN_RIGHT);
        cache_.insert(key, f);
        return f;
    }

private:
    lxw_workbook *wb_;
    QHash<QString, lxw_format *> cache_;
};

lxw_error writeCell(lxw_worksheet *ws, lxw_row_t row, const TableCell &c, lxw_format *f)
{
    const auto col = lxw_col_t(c.column);
    switch (c.type) {
    case TableCell::Type::Number:
        return worksheet_write_number(ws, row, col, c.number, f);
    case TableCell::Type::Date:
        // A date outside these years, or an invalid one (year 0), falls through to be written as
        // its text.
        if (c.date.year() >= 1900 && c.date.year() <= 9999) {
            lxw_datetime dt{c.date.year(), c.date.month(), c.date.day(), 0, 0, 0.0};
            return worksheet_write_datetime(ws, row, col, &dt, f);
        }
        break;
    case TableCell::Type::Text:
        break;
    }
    // Written as a string, never as a formula, whatever the text begins with.
    return worksheet_write_string(ws, row, col, c.text.left(cellLimit).toUtf8().constData(), f);
}

} // namespace

QString sheetName(const QString &title)
{
    QString s;
    for (QChar ch : title)
        if (!QStringLiteral("[]:*?/\\").contains(ch) && ch.isPrint())
            s += ch;
    s = s.trimmed();
    // Apostrophes may not open or close a sheet name.
    while (s.startsWith(u'\''))
        s.remove(0, 1);
    // Cut before the closing apostrophes are stripped, because the cut itself can leave one at the
    // end.
    s = s.left(31);
    while (s.endsWith(u'\''))
        s.chop(1);
    return s.trimmed().isEmpty() ? QStringLiteral("Отчёт") : s.trimmed();
}

bool writeXlsx(const ReportTable &table, const QString &fileName, QString *error)
{
    auto fail = [&](const QString &why) {
        // One arg call fills both places, so a %2 inside the file name is not taken for a
        // placeholder.
        if (error)
            *error = QStringLiteral("Не удалось записать файл «%1»: %2").arg(fileName, why);
        return false;
    };
    // The library reports a folder it cannot write to on stderr; ours says it instead.
    const QFileInfo target(fileName);
    if (!target.absoluteDir().exists())
        return fail(QStringLiteral("нет папки «%1»").arg(QDir::toNativeSeparators(target.absolutePath())));
    // Written beside the target and renamed over it once complete.
    const QString part = fileName + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(part);
    lxw_workbook_options options{};
    // In this mode a finished row cannot be revisited, so rows must be written in ascending order.
    options.constant_memory = LXW_TRUE; // rows go out as they are written
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_FALSE;
    lxw_workbook *wb = workbook_new_opt(partName.constData(), &options);
    if (!wb)
        return fail(QStringLiteral("нет памяти"));
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName(table.title).toUtf8().constData());
    // If the title is refused as a name, the library gives the sheet its default one.
    if (!ws)
        ws = workbook_add_worksheet(wb, nullptr);
    lxw_error rc = LXW_NO_ERROR;
    for (size_t i = 0; i < table.columnWidths.size() && rc == LXW_NO_ERROR; ++i)
        rc = worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), excelWidth(table.columnWidths[i]), nullptr);
    Formats formats(wb);
    lxw_row_t r = 0;
    for (const TableRow &row : table.rows) {
        if (rc != LXW_NO_ERROR)
            break;
        // Rows count from zero, so index LXW_ROW_MAX is already one too many; the export fails
        // rather than dropping the rest.
        if (r >= LXW_ROW_MAX) {
            rc = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
            break;
        }
        for (const TableCell &c : row.cells) {
            rc = writeCell(ws, r, c, formats.of(c));
            if (rc != LXW_NO_ERROR)
                break;
        }
        ++r;
    }
    const lxw_error closed = workbook_close(wb); // frees the workbook whatever happens
    // An earlier error is kept, as it names the cause better than the result of closing.
    if (rc == LXW_NO_ERROR)
        rc = closed;
    if (rc != LXW_NO_ERROR) {
        QFile::remove(part);
        return fail(QString::fromUtf8(lxw_strerror(rc)));
    }
    // Closing is what writes the file, so the rename must follow it. Until here an existing target
    // is untouched.
    if (std::rename(partName.constData(), QFile::encodeName(fileName).constData()) != 0) {
        QFile::remove(part);
        return fail(QStringLiteral("не удалось заменить файл"));
    }
    return true;
}

} // namespace varnok::report
