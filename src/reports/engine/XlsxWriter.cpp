#include "XlsxWriter.h"

#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace varnok::report {

// The cell formats of one workbook, each made once. A workbook holds a handful, so they are
// found by a look along a short list rather than by building a key for every cell.
class XlsxFormats {
public:
    explicit XlsxFormats(lxw_workbook *wb) : wb_(wb) {}

    lxw_format *of(const TableCell &c)
    {
        const quint8 kind = c.type == TableCell::Type::Number && c.masked ? 1 : c.type == TableCell::Type::Date ? 2 : 0;
        const HAlign align = c.type == TableCell::Type::Text ? c.align : HAlign::Left;
        // A cell of the default look takes no format of its own: the library would look such a
        // copy of its default up by a hash at every cell it writes.
        if (kind == 0 && !c.bold && align == HAlign::Left)
            return nullptr;
        for (const Made &m : made_)
            if (m.kind == kind && m.bold == c.bold && m.align == align && (kind != 1 || m.fraction == c.fraction))
                return m.format;
        QString numFormat;
        if (kind == 1)
            numFormat = QStringLiteral("#,##0") + (c.fraction.isEmpty() ? QString() : QLatin1Char('.') + c.fraction);
        else if (kind == 2)
            numFormat = QStringLiteral("dd.mm.yyyy");
        lxw_format *f = workbook_add_format(wb_);
        if (!numFormat.isEmpty())
            format_set_num_format(f, numFormat.toUtf8().constData());
        if (c.bold)
            format_set_bold(f);
        if (align != HAlign::Left)
            format_set_align(f, align == HAlign::Center ? LXW_ALIGN_CENTER : LXW_ALIGN_RIGHT);
        made_.push_back(Made{kind, c.bold, align, kind == 1 ? c.fraction : QString(), f});
        return f;
    }

private:
    struct Made {
        quint8 kind; // 0 general, 1 a masked figure, 2 a date
        bool bold;
        HAlign align;
        QString fraction;
        lxw_format *format;
    };
    lxw_workbook *wb_;
    std::vector<Made> made_;
};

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

// At most what a cell holds, a character cut in two never left behind.
QString cellText(const QString &text)
{
    if (text.size() <= cellLimit)
        return text;
    qsizetype n = cellLimit;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// The UTF-8 of a cell's text, in a buffer used again for every cell. Text with a surrogate
// (outside the Basic Multilingual Plane, or broken) is left to Qt, so it comes out as before.
const char *utf8Of(const QString &text, std::string &out)
{
    out.resize(size_t(text.size()) * 3);
    char *p = out.data();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            *p++ = char(u);
        } else if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            out = text.toStdString();
            return out.c_str();
        } else {
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
    }
    out.resize(size_t(p - out.data()));
    return out.c_str();
}

lxw_error writeCell(lxw_worksheet *ws, lxw_row_t row, const TableCell &c, lxw_format *f, std::string &buffer)
{
    const auto col = lxw_col_t(c.column);
    switch (c.type) {
    case TableCell::Type::Number:
        return worksheet_write_number(ws, row, col, c.number, f);
    case TableCell::Type::Date:
        if (c.date.year() >= 1900 && c.date.year() <= 9999) {
            lxw_datetime dt{c.date.year(), c.date.month(), c.date.day(), 0, 0, 0.0};
            return worksheet_write_datetime(ws, row, col, &dt, f);
        }
        break;
    case TableCell::Type::Text:
        break;
    }
    // Written as a string, never as a formula, whatever the text begins with.
    return worksheet_write_string(ws, row, col, utf8Of(cellText(c.text), buffer), f);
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

struct XlsxStream::Book {
    lxw_workbook *wb = nullptr;
    lxw_worksheet *ws = nullptr;
    std::unique_ptr<XlsxFormats> formats;
    std::string text; // the cell being written, as UTF-8
};

XlsxStream::XlsxStream(const QString &fileName, const QString &title, std::vector<Coord> columnWidths, int rowsPerSheet)
    : fileName_(fileName), part_(fileName + QStringLiteral(".part")), title_(title), widths_(std::move(columnWidths)),
      rowsPerSheet_(qBound(1, rowsPerSheet, int(LXW_ROW_MAX))), book_(std::make_unique<Book>())
{
    // The library reports a folder it cannot write to on stderr; ours says it instead.
    const QFileInfo target(fileName);
    if (!target.absoluteDir().exists()) {
        error_ = QStringLiteral("Не удалось записать файл «%1»: нет папки «%2»")
                     .arg(fileName, QDir::toNativeSeparators(target.absolutePath()));
        return;
    }
    // Written beside the target and renamed over it once complete.
    QFile::remove(part_);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go out as they are written
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_FALSE;
    book_->wb = workbook_new_opt(QFile::encodeName(part_).constData(), &options);
    if (!book_->wb) {
        error_ = fileWriteFailure(fileName_, errno != 0 ? errno : ENOMEM);
        return;
    }
    book_->formats = std::make_unique<XlsxFormats>(book_->wb);
    nextSheet();
}

XlsxStream::~XlsxStream()
{
    if (book_->wb) {
        workbook_close(book_->wb);
        book_->wb = nullptr;
    }
    if (!finished_)
        QFile::remove(part_);
}

bool XlsxStream::failWith(int rc)
{
    error_ = QStringLiteral("Не удалось записать файл «%1»: %2").arg(fileName_, QString::fromUtf8(lxw_strerror(lxw_error(rc))));
    return false;
}

bool XlsxStream::nextSheet()
{
    ++sheets_;
    rowInSheet_ = 0;
    QString name;
    if (sheets_ == 1) {
        name = sheetName(title_);
    } else {
        // «Лист 2», «Лист 3»...; a first sheet of that very name pushes the count on.
        for (int n = sheets_;; ++n) {
            name = QStringLiteral("Лист %1").arg(n);
            if (name.compare(sheetName(title_), Qt::CaseInsensitive) != 0)
                break;
        }
    }
    book_->ws = workbook_add_worksheet(book_->wb, name.toUtf8().constData());
    if (!book_->ws && sheets_ == 1)
        book_->ws = workbook_add_worksheet(book_->wb, nullptr);
    if (!book_->ws)
        return failWith(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    for (size_t i = 0; i < widths_.size(); ++i) {
        const lxw_error rc = worksheet_set_column(book_->ws, lxw_col_t(i), lxw_col_t(i), excelWidth(widths_[i]), nullptr);
        if (rc != LXW_NO_ERROR)
            return failWith(rc);
    }
    return true;
}

bool XlsxStream::add(const TableRow &row)
{
    if (!error_.isEmpty() || !book_->wb)
        return false;
    if (rowInSheet_ >= rowsPerSheet_ && !nextSheet())
        return false;
    for (const TableCell &c : row.cells) {
        const lxw_error rc = writeCell(book_->ws, lxw_row_t(rowInSheet_), c, book_->formats->of(c), book_->text);
        if (rc != LXW_NO_ERROR)
            return failWith(rc);
    }
    ++rowInSheet_;
    ++rows_;
    return true;
}

bool XlsxStream::finish(QString *error)
{
    auto fail = [&] {
        QFile::remove(part_);
        if (error)
            *error = error_;
        return false;
    };
    if (!book_->wb) {
        if (error_.isEmpty())
            error_ = fileWriteFailure(fileName_, EBADF);
        return fail();
    }
    errno = 0;
    const lxw_error closed = workbook_close(book_->wb); // frees the workbook whatever happens
    const int closeErrno = errno;
    book_->wb = nullptr;
    if (!error_.isEmpty())
        return fail();
    if (closed != LXW_NO_ERROR) {
        switch (closed) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE: {
            // The zip writer leaves the system's reason in errno; where it did not, a disk with
            // no room left is by far the likeliest.
            int why = closeErrno != 0 ? closeErrno : guessWriteError(QFileInfo(fileName_).absolutePath());
            error_ = fileWriteFailure(fileName_, why != 0 ? why : EIO);
            break;
        }
        default:
            failWith(closed);
        }
        return fail();
    }
    // The bytes on the disk before the name: a crash after the rename leaves a whole file.
    const QByteArray part = QFile::encodeName(part_);
    const int fd = ::open(part.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)) {
        error_ = fileWriteFailure(fileName_, errno);
        if (fd >= 0)
            ::close(fd);
        return fail();
    }
    ::close(fd);
    if (std::rename(part.constData(), QFile::encodeName(fileName_).constData()) != 0) {
        error_ = fileWriteFailure(fileName_, errno);
        return fail();
    }
    finished_ = true;
    return true;
}

bool writeXlsx(const ReportTable &table, const QString &fileName, QString *error)
{
    XlsxStream out(fileName, table.title, table.columnWidths);
    for (const TableRow &row : table.rows)
        if (!out.add(row))
            break;
    return out.finish(error);
}

} // namespace varnok::report
