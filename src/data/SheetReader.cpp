/*
 * Reads the first sheet of an .xlsx book, or a CSV file, and hands its rows one at a time to the
 * caller's sink. For a book the path runs from the archive through workbook.xml and its
 * relationships to the sheet, with the shared strings loaded before the cells that refer to them.
 * CSV is read twice, once to settle the encoding and once to split it. Failure returns false with
 * a message in *error, by which time earlier rows may already be with the sink. A sink that
 * returns false ends the reading early, which counts as success.
 */
#include "SheetReader.h"

#include "ZipArchive.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cmath>

namespace varnok::sheet {
namespace {

const QString damaged = QStringLiteral("Файл не является книгой Excel (.xlsx) или повреждён");

// One part of the archive, unpacked up to the limit (the size in its header is not trusted).
using Part = ZipArchive::Result;

Part readPart(const ZipArchive &zip, const QString &name, qint64 limit, QByteArray *out)
{
    return zip.read(name, limit, out);
}

QString partError(Part p, const QString &name)
{
    // There is no default label, so a compiler can warn when ZipArchive::Result gains a value that
    // has no message here.
    switch (p) {
    case Part::Ok:
        return {};
    case Part::Missing:
        return damaged + QStringLiteral(": в архиве нет части %1.").arg(name);
    case Part::Damaged:
        return damaged + QStringLiteral(": часть %1 не распаковывается.").arg(name);
    case Part::Unsupported:
        return QStringLiteral("Часть %1 книги зашифрована или сжата неизвестным способом.").arg(name);
    case Part::TooLarge:
        return QStringLiteral("Часть %1 книги после распаковки слишком велика: файл отвергнут как опасный "
                              "(возможна «zip-бомба»).")
            .arg(name);
    }
    return {};
}

// Our readers accept no document type declarations: no entities to expand.
bool refusesDtd(QXmlStreamReader &x, QString *error)
{
    // A DTD can stand only before the root element, so the outer loops test for it after each
    // readNext(), while the loops inside an element need not.
    if (x.tokenType() != QXmlStreamReader::DTD)
        return false;
    *error = damaged + QStringLiteral(": XML с объявлением DTD не принимается.");
    return true;
}

bool xmlFailed(QXmlStreamReader &x, const QString &part, QString *error)
{
    // atEnd() is also true after an XML error, so a loop that ended does not prove the part was
    // read whole. Each reading loop has to be followed by this check.
    if (!x.hasError())
        return false;
    *error = damaged + QStringLiteral(": ошибка XML в %1 (%2).").arg(part, x.errorString());
    return true;
}

QString relationshipId(const QXmlStreamAttributes &attrs)
{
    // The namespace is matched by a word in it and the prefix is ignored, so the attribute is
    // found under both the strict and the transitional form of the format. The plain sheetId
    // attribute does not match.
    for (const QXmlStreamAttribute &a : attrs)
        if (a.name() == u"id" && a.namespaceUri().contains(u"relationships"))
            return a.value().toString();
    return {};
}

// The part of the first sheet: workbook.xml names it, its relationships say where it is.
bool firstSheetPart(const ZipArchive &zip, const Limits &limits, QString *part, QString *error)
{
    QByteArray data;
    const QString workbook = QStringLiteral("xl/workbook.xml");
    if (Part p = readPart(zip, workbook, limits.entryBytes, &data); p != Part::Ok) {
        *error = partError(p, workbook);
        return false;
    }
    QString rid;
    {
        QXmlStreamReader x(data);
        // Stops at the first sheet that has a relationship id, in the order of the workbook;
        // whether that sheet is hidden is not looked at.
        while (!x.atEnd() && rid.isEmpty()) {
            x.readNext();
            if (refusesDtd(x, error))
                return false;
            if (x.isStartElement() && x.name() == u"sheet")
                rid = relationshipId(x.attributes());
        }
        if (xmlFailed(x, workbook, error))
            return false;
    }
    if (rid.isEmpty()) {
        *error = damaged + QStringLiteral(": в книге нет листов.");
        return false;
    }
    const QString rels = QStringLiteral("xl/_rels/workbook.xml.rels");
    if (Part p = readPart(zip, rels, limits.entryBytes, &data); p != Part::Ok) {
        *error = partError(p, rels);
        return false;
    }
    QXmlStreamReader x(data);
    while (!x.atEnd()) {
        x.readNext();
        if (refusesDtd(x, error))
            return false;
        if (x.isStartElement() && x.name() == u"Relationship" && x.attributes().value(QLatin1String("Id")) == rid) {
            // A target with a leading slash counts from the root of the archive, any other from
            // the xl folder: "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" both give
            // "xl/worksheets/sheet1.xml".
            QString target = x.attributes().value(QLatin1String("Target")).toString();
            *part = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
            return true;
        }
    }
    if (xmlFailed(x, rels, error))
        return false;
    *error = damaged + QStringLiteral(": не найден первый лист.");
    return false;
}

// The text of an <si> or <is> element: its <t> parts, phonetic hints left out.
QString richText(QXmlStreamReader &x)
{
    QString out;
    // Taken at once, because x.name() changes with every token. The reader must stand on the
    // opening tag when this is called, and it is left on the matching closing tag.
    const QString end = x.name().toString();
    // Depth inside phonetic hints. Text counts only at depth 0, so formatted runs "AB" and "C"
    // join to "ABC" while the reading aid beside them is dropped.
    int skip = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == u"rPh")
                ++skip;
            else if (x.name() == u"t" && skip == 0)
                out += x.readElementText();
        } else if (x.isEndElement()) {
            if (x.name() == u"rPh")
                --skip;
            else if (x.name() == end)
                break;
        }
    }
    return out;
}

bool sharedStrings(const ZipArchive &zip, const Limits &limits, QStringList *out, QString *error)
{
    QByteArray data;
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    const Part p = readPart(zip, name, limits.entryBytes, &data);
    if (p == Part::Missing)
        return true; // a sheet of figures only
    if (p != Part::Ok) {
        *error = partError(p, name);
        return false;
    }
    QXmlStreamReader x(data);
    qint64 chars = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (refusesDtd(x, error))
            return false;
        if (x.isStartElement() && x.name() == u"si") {
            // Tested before the next string is parsed, so the list never grows past the limit.
            if (out->size() >= limits.sharedStrings) {
                *error = QStringLiteral("В книге больше %1 строк текста: файл отвергнут.").arg(limits.sharedStrings);
                return false;
            }
            // An empty string is appended too: cells refer to strings by position, and leaving one
            // out would shift all that follow.
            out->append(richText(x));
            // The total is bounded as well as the count, since a few very long strings could fill
            // memory within the count alone.
            chars += out->back().size();
            if (chars > limits.textChars) {
                *error = QStringLiteral("Тексты книги слишком велики: файл отвергнут.");
                return false;
            }
        }
    }
    return !xmlFailed(x, name, error);
}

// "BC12" -> column 54 (from 0); -1 when the reference has no letters.
int columnOf(QStringView ref)
{
    int col = 0, letters = 0;
    for (QChar c : ref) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        // Base 26 with A as 1: for "BC", B gives 2, then C gives 2 * 26 + 3 = 55, and the return
        // takes off one.
        col = col * 26 + (u - u'A' + 1);
        // Excel's last column, XFD, has three letters. A longer run is treated as no reference at
        // all, which also keeps col far from overflow.
        if (++letters > 3)
            return -1;
    }
    return letters ? col - 1 : -1;
}

bool parseNumber(const QString &s, double *v)
{
    bool ok = false;
    *v = s.trimmed().toDouble(&ok);
    return ok && std::isfinite(*v);
}

// Collects one row at a time and hands it over when the next row begins, or after the loop for the
// last one, so only a single row is held in memory.
bool readCells(const QByteArray &data, const QString &part, const QStringList &strings, const Limits &limits,
               const RowSink &take, QString *error)
{
    QXmlStreamReader x(data);
    Row current;
    // Null until the first row element; after that it marks that `current` holds a row still to be
    // handed over.
    Row *row = nullptr;
    int nextRow = 1, nextCol = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (refusesDtd(x, error))
            return false;
        if (!x.isStartElement())
            continue;
        if (x.name() == u"row") {
            bool ok = false;
            const int r = x.attributes().value(QLatin1String("r")).toInt(&ok);
            // A stated number is used only if it does not go backwards, so row numbers strictly
            // rise. After row 5, a row marked 9 is 9, but one marked 3 becomes 6. Gaps are not
            // filled with empty rows; the sink sees them in the number.
            const int number = ok && r >= nextRow ? r : nextRow;
            // The limit applies to the row's number, not to how many rows were met, so a single
            // row with a huge number is refused too.
            if (number > limits.rows) {
                *error = QStringLiteral("В листе больше %1 строк: файл отвергнут.").arg(limits.rows);
                return false;
            }
            // The sink wants no more: reading stops without an error, and the rest of the sheet is
            // not checked.
            if (row && !take(std::move(current)))
                return true;
            current = Row{number, {}};
            row = &current;
            nextRow = number + 1;
            nextCol = 0;
            continue;
        }
        if (x.name() != u"c" || !row)
            continue;
        const QXmlStreamAttributes a = x.attributes();
        // A cell may omit its reference; it then stands just right of the one before it. After a
        // cell in C (2), the next without a reference lands in D (3).
        int col = columnOf(a.value(QLatin1String("r")));
        if (col < 0)
            col = nextCol;
        nextCol = col + 1;
        const QString type = a.value(QLatin1String("t")).toString();
        Cell cell;
        QString value;
        bool hasValue = false;
        while (!x.atEnd()) {
            x.readNext();
            // An XML error also ends this loop. The half-read cell does no harm, because the check
            // after the outer loop fails before the row is handed over.
            if (x.isEndElement() && x.name() == u"c")
                break;
            if (!x.isStartElement())
                continue;
            if (x.name() == u"v") {
                value = x.readElementText();
                hasValue = true;
            } else if (x.name() == u"f") {
                cell.formula = true;
                x.skipCurrentElement();
            } else if (x.name() == u"is") {
                value = richText(x);
                hasValue = true;
            }
        }
        // An empty value is none: a formula saved by a program that does not compute keeps
        // an empty <v>.
        if (hasValue && value.isEmpty() && type != u"inlineStr" && type != u"str" && type != u"s")
            hasValue = false;
        // A formula without a saved result is reported as an error, since nothing here computes
        // it. A cell that has only formatting stays Empty and is dropped below.
        if (!hasValue) {
            if (cell.formula) {
                cell.kind = Cell::Kind::Error;
                cell.text = QStringLiteral("формула без сохранённого значения");
            }
        } else if (type == u"s") {
            bool ok = false;
            // The value is a position in the shared strings, counted from 0. An empty value fails
            // the conversion and so is refused like a position out of range.
            const qint64 i = value.trimmed().toLongLong(&ok);
            if (!ok || i < 0 || i >= strings.size()) {
                *error = damaged + QStringLiteral(": ссылка на несуществующую строку текста.");
                return false;
            }
            cell.kind = Cell::Kind::Text;
            cell.text = strings[i];
        } else if (type == u"inlineStr" || type == u"str" || type == u"d") {
            // A date stored as ISO text stays text, exactly as written.
            cell.kind = Cell::Kind::Text;
            cell.text = value;
        } else if (type == u"e") {
            cell.kind = Cell::Kind::Error;
            cell.text = value;
        } else if (parseNumber(value, &cell.number)) { // "n", "b" or none
            // Booleans arrive as 1 or 0. Cell styles are not read, so a date kept as a serial
            // number comes out as that plain number.
            cell.kind = Cell::Kind::Number;
            cell.text = value.trimmed();
        } else {
            cell.kind = Cell::Kind::Error;
            cell.text = QStringLiteral("число «%1» не читается").arg(value.left(40));
        }
        // Cells past the column limit are dropped without an error, unlike rows past theirs, which
        // refuse the file.
        if (cell.kind == Cell::Kind::Empty || col >= limits.columns)
            continue;
        // The index in `cells` is the column, so gaps are filled with Empty cells: a row with only
        // D filled gets four cells. The row ends at its last filled cell, so users must check the
        // size before indexing.
        if (row->cells.size() <= size_t(col))
            row->cells.resize(size_t(col) + 1);
        row->cells[size_t(col)] = std::move(cell);
    }
    if (xmlFailed(x, part, error))
        return false;
    // The sink's answer is not needed here, as no row follows.
    if (row)
        take(std::move(current));
    return true;
}

} // namespace

bool readXlsx(QIODevice *device, const RowSink &take, QString *error, const Limits &limits)
{
    // The archive is read whole: its directory is at its end.
    if (device->size() > limits.entryBytes * 2) {
        *error = QStringLiteral("Файл книги слишком велик.");
        return false;
    }
    // The archive holds the whole file in memory; parts are unpacked one by one, each under its
    // own limit.
    ZipArchive zip;
    if (!zip.open(device->readAll())) {
        *error = damaged + u'.';
        return false;
    }
    QString part;
    QStringList strings;
    // The order matters: cells hold only positions in the shared strings, so the strings must be
    // complete before readCells() starts.
    if (!firstSheetPart(zip, limits, &part, error) || !sharedStrings(zip, limits, &strings, error))
        return false;
    QByteArray data;
    if (Part p = readPart(zip, part, limits.entryBytes, &data); p != Part::Ok) {
        *error = partError(p, part);
        return false;
    }
    return readCells(data, part, strings, limits, take, error);
}

namespace {

// Makes a sink that gathers the rows in a vector. The vector is cleared at once, so old rows are
// gone even if the reading then fails, and it must outlive the sink, which keeps a pointer to it.
// It never asks to stop.
RowSink into(std::vector<Row> *rows)
{
    rows->clear();
    return [rows](Row &&r) {
        rows->push_back(std::move(r));
        return true;
    };
}

const QString notATable = QStringLiteral("Файл не является таблицей CSV или книгой Excel.");

// Splits CSV text fed in pieces of any size into rows: a quote, a doubled quote or a CR LF may
// fall across two pieces.
class CsvSplitter {
public:
    CsvSplitter(const Limits &limits, const RowSink &take) : limits_(limits), take_(take) {}

    // The separator the first line uses most, outside quotes; ';' when it uses none.
    static QChar separatorOf(QStringView firstLine)
    {
        // Counts for ';', ',' and tab, in that order. A doubled quote flips `quoted` twice and so
        // changes nothing.
        int counts[3] = {0, 0, 0};
        bool quoted = false;
        for (QChar c : firstLine) {
            if (c == u'"')
                quoted = !quoted;
            else if (!quoted && (c == u'\n' || c == u'\r'))
                break;
            else if (!quoted && c == u';')
                ++counts[0];
            else if (!quoted && c == u',')
                ++counts[1];
            else if (!quoted && c == u'\t')
                ++counts[2];
        }
        // Ties go to ';' first and then to ','. The line "name;price;1,5" has two semicolons and
        // one comma, so ';' is chosen.
        if (counts[1] > counts[0] && counts[1] >= counts[2])
            return u',';
        if (counts[2] > counts[0] && counts[2] > counts[1])
            return u'\t';
        return u';';
    }
    // Whether the text holds the end of the first line (outside quotes).
    static bool endsFirstLine(QStringView text)
    {
        // Follows the same quote rule as separatorOf(), so both agree on where the first line
        // ends.
        bool quoted = false;
        for (QChar c : text) {
            if (c == u'"')
                quoted = !quoted;
            else if (!quoted && (c == u'\n' || c == u'\r'))
                return true;
        }
        return false;
    }

    // To be called before the first feed(), as text already split is not split again.
    void setSeparator(QChar sep) { sep_ = sep; }
    // False when the reading stops: the sink said so, or an error (then error() says it).
    bool feed(QStringView text)
    {
        for (QChar c : text) {
            // The CR has already ended the row, so an LF right after it belongs to the same line
            // break. The flag lives in the object because the pair may be split between two calls.
            if (afterCr_) {
                afterCr_ = false;
                if (c == u'\n')
                    continue;
            }
            // A quote inside a quoted field is undecided until the next character: another quote
            // makes one literal quote, anything else means the field's quoting has ended. So
            // "a""b" reads as a"b.
            if (quoteInQuoted_) {
                quoteInQuoted_ = false;
                if (c == u'"') {
                    if (!add(c))
                        return false;
                    continue;
                }
                quoted_ = false; // the quote closed the field; c is read outside it
            }
            if (quoted_) {
                if (c == u'"')
                    quoteInQuoted_ = true;
                else if (!add(c))
                    return false;
                continue;
            }
            // A quote opens quoting even in the middle of a field: ab"c;d" gives the one cell
            // abc;d. Setting any_ makes a last line holding just "" count as a row.
            if (c == u'"') {
                quoted_ = true;
                any_ = true;
            } else if (c == sep_) {
                endCell();
                any_ = true;
            } else if (c == u'\r' || c == u'\n') {
                // A blank line also ends a row, giving one Empty cell, so row numbers keep
                // counting it. Line breaks inside quotes do not add to the number.
                afterCr_ = c == u'\r';
                if (!endRow())
                    return false;
            } else {
                if (!add(c))
                    return false;
                any_ = true;
            }
        }
        return true;
    }
    // The end of the text: false when it ends inside quotes (error() says so) or the sink stopped.
    bool finish()
    {
        // A quote still pending at the end of the text is the closing one, so only an open field
        // without it is an error.
        if (quoted_ && !quoteInQuoted_) {
            error_ = QStringLiteral("Файл CSV обрывается внутри кавычек (строка %1).").arg(taken_ + 1);
            return false;
        }
        // Hands over a last line that has no line break. After a final line break nothing is
        // pending, so no extra empty row appears.
        if (any_ || !cell_.text.isEmpty())
            return endRow();
        return true;
    }
    const QString &error() const { return error_; }

private:
    bool add(QChar c)
    {
        // Counts the characters of the whole row, including those of cells that endCell() will
        // drop, so an unclosed quote cannot swallow a huge file into one cell.
        if (++rowChars_ > limits_.rowChars) {
            error_ = QStringLiteral("Строка %1 файла CSV длиннее %2 знаков: файл отвергнут.")
                         .arg(taken_ + 1)
                         .arg(limits_.rowChars);
            return false;
        }
        cell_.text += c;
        return true;
    }
    void endCell()
    {
        // Cells from CSV are Text or Empty; figures are not converted here, and a quoted empty
        // field is Empty as well.
        if (!cell_.text.isEmpty())
            cell_.kind = Cell::Kind::Text;
        if (row_.cells.size() < size_t(limits_.columns))
            row_.cells.push_back(std::move(cell_));
        cell_ = Cell{};
    }
    bool endRow()
    {
        // Tested before the row is counted: with a limit of 3, three rows pass and the fourth is
        // refused.
        if (taken_ >= limits_.rows) {
            error_ = QStringLiteral("В файле больше %1 строк: файл отвергнут.").arg(limits_.rows);
            return false;
        }
        endCell();
        row_.number = ++taken_;
        any_ = false;
        rowChars_ = 0;
        // The splitter's own state is reset before the sink runs, so it is ready for the next row
        // whatever the sink answers.
        Row done = std::move(row_);
        row_ = Row{};
        return take_(std::move(done));
    }

    // Both are references, so the limits and the sink must outlive the splitter.
    const Limits &limits_;
    const RowSink &take_;
    QChar sep_ = u';';
    Row row_;
    Cell cell_;
    qint64 rowChars_ = 0;
    int taken_ = 0;
    // quoteInQuoted_ is set only while quoted_ is true. any_ says that the current row has begun,
    // even if its cells are all empty.
    bool quoted_ = false, quoteInQuoted_ = false, afterCr_ = false, any_ = false;
    QString error_;
};

} // namespace

bool readXlsx(QIODevice *device, std::vector<Row> *rows, QString *error, const Limits &limits)
{
    return readXlsx(device, into(rows), error, limits);
}

bool readCsv(QIODevice *device, const RowSink &take, QString *error, const Limits &limits)
{
    // The second pass returns here, so the device must be able to seek.
    const qint64 start = device->pos();
    // First the encoding: UTF-8 (a BOM or none) when the whole file is; Russian spreadsheets of
    // the older kind save in Windows-1251. A NUL byte is in no text.
    bool utf8 = true;
    {
        QStringDecoder probe(QStringDecoder::Utf8);
        // Runs to the end even after UTF-8 is ruled out, because the search for NUL bytes covers
        // the whole file. The decoder keeps its state between pieces, so a letter cut in two by a
        // piece's end is no error.
        for (;;) {
            const QByteArray piece = device->read(csvPieceBytes);
            if (piece.isEmpty())
                break;
            if (piece.contains('\0')) {
                *error = notATable;
                return false;
            }
            if (utf8) {
                const QString text = probe.decode(piece); // decoded only when taken as text
                utf8 = !probe.hasError();
            }
        }
    }
    if (!device->seek(start)) {
        *error = QStringLiteral("Файл CSV не удалось прочитать ещё раз.");
        return false;
    }
    QStringDecoder decoder = utf8 ? QStringDecoder(QStringDecoder::Utf8) : QStringDecoder("windows-1251");
    // Whether Qt offers windows-1251 depends on how it was built, so the decoder has to be asked.
    if (!decoder.isValid()) {
        *error = QStringLiteral("Файл CSV не в кодировке UTF-8.");
        return false;
    }
    CsvSplitter split(limits, take);
    QString head; // the text until the first line ends: it tells the separator
    bool separated = false;
    // Tells the two reasons for a stop apart: an error gives false with its message, a sink that
    // wanted no more gives true.
    auto fail = [&] {
        if (!split.error().isEmpty())
            *error = split.error();
        return split.error().isEmpty();
    };
    // The empty piece at the end still goes through the body once: it flushes the decoder, and it
    // lets a file with no line break settle its separator.
    for (;;) {
        const QByteArray piece = device->read(csvPieceBytes);
        const QString text = piece.isEmpty() ? decoder.decode(QByteArray()) : decoder.decode(piece);
        if (!separated) {
            head += text;
            if (!piece.isEmpty() && !CsvSplitter::endsFirstLine(head))
                continue;
            split.setSeparator(CsvSplitter::separatorOf(head));
            separated = true;
            // head may hold more than the first line; all of it is fed, so nothing after the line
            // break is lost.
            if (!split.feed(head))
                return fail();
            head.clear();
        } else if (!split.feed(text)) {
            return fail();
        }
        if (piece.isEmpty())
            break;
    }
    if (!split.finish())
        return fail();
    return true;
}

bool readCsv(const QByteArray &bytes, std::vector<Row> *rows, QString *error, const Limits &limits)
{
    // QBuffer wants a pointer to a non-const array. The copy is cheap, as QByteArray shares its
    // data until it is changed.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readCsv(&buffer, into(rows), error, limits);
}

bool readSheetFile(const QString &fileName, const RowSink &take, QString *error, const Limits &limits)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Не удалось открыть файл «%1».").arg(fileName);
        return false;
    }
    // peek() leaves the position at the start for the reader chosen. An .xlsx is a ZIP archive,
    // which begins with "PK"; the file's extension plays no part.
    const QByteArray head = f.peek(4);
    const bool ok = head.startsWith("PK") ? readXlsx(&f, take, error, limits) : readCsv(&f, take, error, limits);
    if (!ok && !error->isEmpty())
        *error = QStringLiteral("%1: %2").arg(fileName, *error);
    return ok;
}

bool readSheetFile(const QString &fileName, std::vector<Row> *rows, QString *error, const Limits &limits)
{
    // into() clears the rows before the file is opened, so they are empty if it cannot be opened.
    return readSheetFile(fileName, into(rows), error, limits);
}

} // namespace varnok::sheet
