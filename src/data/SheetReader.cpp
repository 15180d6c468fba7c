/*
 * Turns a spreadsheet file into rows of cells, choosing between workbook and CSV by the first
 * bytes. For a workbook the path runs from workbook.xml through its relationships to the first
 * sheet's part, then the shared strings, and last the cells, which refer to those strings by
 * index. CSV is decoded, its separator is guessed, and one pass over the characters builds the
 * rows. Failures return false with a message in error, and rows may then hold what was read before
 * the failure.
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

// Has no closing full stop, because callers continue it with ": ..." or add the stop themselves.
const QString damaged = QStringLiteral("Файл не является книгой Excel (.xlsx) или повреждён");

// One part of the archive, unpacked up to the limit (the size in its header is not trusted).
using Part = ZipArchive::Result;

Part readPart(const ZipArchive &zip, const QString &name, qint64 limit, QByteArray *out)
{
    return zip.read(name, limit, out);
}

QString partError(Part p, const QString &name)
{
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
    // To be called after readNext() in each outer loop; true means the caller must stop, with
    // error already set. The nested loops need no such check, since a DTD can stand only before
    // the root element.
    if (x.tokenType() != QXmlStreamReader::DTD)
        return false;
    *error = damaged + QStringLiteral(": XML с объявлением DTD не принимается.");
    return true;
}

// atEnd() is also true after a parse error, so a loop that simply ran out must ask here whether
// the document was complete.
bool xmlFailed(QXmlStreamReader &x, const QString &part, QString *error)
{
    if (!x.hasError())
        return false;
    *error = damaged + QStringLiteral(": ошибка XML в %1 (%2).").arg(part, x.errorString());
    return true;
}

// The attribute is known by its namespace rather than its prefix, as a document may bind any
// prefix to it. For r:id="rId1" the result is "rId1"; a plain id attribute without the namespace
// is passed over.
QString relationshipId(const QXmlStreamAttributes &attrs)
{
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
        // Stops at the first sheet that carries a relationship id.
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
            // Targets are relative to xl/ unless they start with a slash: "worksheets/sheet1.xml"
            // becomes "xl/worksheets/sheet1.xml", and "/xl/worksheets/sheet1.xml" only loses its
            // slash, as archive names have none in front.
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
    // Starts with the reader on the opening tag and leaves it on the matching closing tag. Runs
    // are joined: <t>Ab</t> and <t>c</t> give "Abc", while a <t> inside <rPh> is passed over
    // because skip is then above 0. A parse error ends the loop with partial text, and the caller
    // finds the error through xmlFailed().
    QString out;
    const QString end = x.name().toString();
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

// A string's position in out is the index that cells use, so empty strings are appended as well;
// leaving one out would shift all that follow.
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
            // Tested before the string is read, so the list never grows past the limit.
            if (out->size() >= limits.sharedStrings) {
                *error = QStringLiteral("В книге больше %1 строк текста: файл отвергнут.").arg(limits.sharedStrings);
                return false;
            }
            out->append(richText(x));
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
    // Letters are digits of a base 26 without a zero: for "BC", B gives 2, C gives 2 * 26 + 3 =
    // 55, less 1 is 54. A fourth letter also yields -1, which keeps col from overflowing.
    int col = 0, letters = 0;
    for (QChar c : ref) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        col = col * 26 + (u - u'A' + 1);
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

// Rows are added as they occur in the part, so rows the sheet leaves out are missing here too, and
// Row::number, not the position in the vector, tells where a row belongs.
bool readCells(const QByteArray &data, const QString &part, const QStringList &strings, const Limits &limits,
               std::vector<Row> *rows, QString *error)
{
    QXmlStreamReader x(data);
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
            // A missing number, or one that does not go forward, is replaced by the next free one,
            // so row numbers strictly rise: after row 5, r="3" is taken as 6, while r="9" is kept
            // and leaves a gap.
            const int number = ok && r >= nextRow ? r : nextRow;
            if (number > limits.rows) {
                *error = QStringLiteral("В листе больше %1 строк: файл отвергнут.").arg(limits.rows);
                return false;
            }
            rows->push_back(Row{number, {}});
            // Taken anew after each push_back, which may move the rows and leave an older pointer
            // dangling.
            row = &rows->back();
            nextRow = number + 1;
            nextCol = 0;
            continue;
        }
        if (x.name() != u"c" || !row)
            continue;
        const QXmlStreamAttributes a = x.attributes();
        int col = columnOf(a.value(QLatin1String("r")));
        // A cell without a usable reference follows its predecessor: after C1 (column 2) it gets
        // column 3.
        if (col < 0)
            col = nextCol;
        nextCol = col + 1;
        const QString type = a.value(QLatin1String("t")).toString();
        Cell cell;
        QString value;
        bool hasValue = false;
        // Runs to the closing </c>, collecting the value whatever the order of <f> and <v>. The
        // value cannot be interpreted earlier, as its meaning depends on the cell's type.
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == u"c")
                break;
            if (!x.isStartElement())
                continue;
            if (x.name() == u"v") {
                value = x.readElementText();
                hasValue = true;
            } else if (x.name() == u"f") {
                cell.formula = true;
                // The formula's own text is stepped over; only the fact that there is one is kept.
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
        // Without a value a plain cell stays Empty and is dropped further down, whereas a formula
        // becomes an error cell, so that its missing result is not mistaken for a blank.
        if (!hasValue) {
            if (cell.formula) {
                cell.kind = Cell::Kind::Error;
                cell.text = QStringLiteral("формула без сохранённого значения");
            }
        } else if (type == u"s") {
            bool ok = false;
            const qint64 i = value.trimmed().toLongLong(&ok);
            // A bad index refuses the whole file, unlike an unreadable number, which spoils only
            // its own cell. A sheet with text cells but no shared strings part ends here too,
            // since strings is then empty.
            if (!ok || i < 0 || i >= strings.size()) {
                *error = damaged + QStringLiteral(": ссылка на несуществующую строку текста.");
                return false;
            }
            cell.kind = Cell::Kind::Text;
            cell.text = strings[i];
        } else if (type == u"inlineStr" || type == u"str" || type == u"d") {
            cell.kind = Cell::Kind::Text;
            cell.text = value;
        } else if (type == u"e") {
            cell.kind = Cell::Kind::Error;
            cell.text = value;
        } else if (parseNumber(value, &cell.number)) { // "n", "b" or none
            cell.kind = Cell::Kind::Number;
            // The stored digits are kept beside the double: " 1.50 " gives the text "1.50" and the
            // number 1.5. Long digit strings thus survive where a double would round them.
            cell.text = value.trimmed();
        } else {
            cell.kind = Cell::Kind::Error;
            cell.text = QStringLiteral("число «%1» не читается").arg(value.left(40));
        }
        // Columns past the limit are dropped only after the cell was read, so the reader stands
        // behind it and its errors still count.
        if (cell.kind == Cell::Kind::Empty || col >= limits.columns)
            continue;
        // Grows the row just far enough, filling gaps with Empty cells: a value in D after one in
        // A takes the size from 1 to 4. If a column occurs twice, the later value replaces the
        // earlier.
        if (row->cells.size() <= size_t(col))
            row->cells.resize(size_t(col) + 1);
        row->cells[size_t(col)] = std::move(cell);
    }
    return !xmlFailed(x, part, error);
}

} // namespace

// The size test precedes readAll(), so an oversized file is never loaded; with the default limits
// it allows 2 * 128 = 256 MiB. The shared strings must be complete before readCells() runs,
// because it resolves indexes at once.
bool readXlsx(QIODevice *device, std::vector<Row> *rows, QString *error, const Limits &limits)
{
    rows->clear();
    // The archive is read whole: its directory is at its end.
    if (device->size() > limits.entryBytes * 2) {
        *error = QStringLiteral("Файл книги слишком велик.");
        return false;
    }
    ZipArchive zip;
    if (!zip.open(device->readAll())) {
        *error = damaged + u'.';
        return false;
    }
    QString part;
    QStringList strings;
    if (!firstSheetPart(zip, limits, &part, error) || !sharedStrings(zip, limits, &strings, error))
        return false;
    QByteArray data;
    if (Part p = readPart(zip, part, limits.entryBytes, &data); p != Part::Ok) {
        *error = partError(p, part);
        return false;
    }
    return readCells(data, part, strings, limits, rows, error);
}

// Works in three passes: decoding, choosing the separator from the first line, then splitting.
// Non-empty cells come out as Text, figures included; nothing here is converted to a number.
bool readCsv(const QByteArray &bytes, std::vector<Row> *rows, QString *error, const Limits &limits)
{
    rows->clear();
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QString text;
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(data);
        // One invalid sequence sends the whole file to the other encoding. Cyrillic in
        // Windows-1251 soon produces one: the bytes CF F0 ("Пр") are no UTF-8, since F0 cannot
        // continue a character begun by CF.
        if (utf8.hasError()) {
            // Russian spreadsheets of the older kind save in Windows-1251.
            QStringDecoder cp1251("windows-1251");
            if (!cp1251.isValid()) {
                *error = QStringLiteral("Файл CSV не в кодировке UTF-8.");
                return false;
            }
            text = cp1251(data);
        }
    }
    // A zero character does not occur in ordinary text, but is common in binary files and in
    // UTF-16 read as single bytes.
    if (text.contains(QChar(0))) {
        *error = QStringLiteral("Файл не является таблицей CSV или книгой Excel.");
        return false;
    }
    // The separator the first line uses most, outside quotes.
    QChar sep = u';';
    {
        // A semicolon wins ties, and a comma wins a tie with the tab. "Сумма;1,5;2,5" counts two
        // of each and is split at semicolons, leaving the decimal commas alone. A doubled quote
        // flips the state twice and so changes nothing.
        int counts[3] = {0, 0, 0};
        bool quoted = false;
        for (QChar c : text) {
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
        if (counts[1] > counts[0] && counts[1] >= counts[2])
            sep = u',';
        else if (counts[2] > counts[0] && counts[2] > counts[1])
            sep = u'\t';
    }
    Row row{1, {}};
    Cell cell;
    bool quoted = false, any = false;
    // Cells beyond the column limit are discarded, but cell is reset all the same, or its text
    // would run into the next one.
    auto endCell = [&] {
        if (!cell.text.isEmpty())
            cell.kind = Cell::Kind::Text;
        if (row.cells.size() < size_t(limits.columns))
            row.cells.push_back(std::move(cell));
        cell = Cell{};
    };
    // The cell after the last separator has not been stored yet, so "a;" gives two cells, and a
    // blank line gives a row with one Empty cell. Numbers count records: a line break inside
    // quotes does not raise them.
    auto endRow = [&] {
        endCell();
        rows->push_back(std::move(row));
        row = Row{int(rows->size()) + 1, {}};
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, separators and line breaks are plain text. A doubled quote stands for
            // one, so "a""b" yields a"b; it must be tested before the single quote, which would
            // end the quoting.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell.text += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell.text += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == sep) {
            endCell();
            any = true;
        } else if (c == u'\r' || c == u'\n') {
            // Takes CR LF as one line end; otherwise each Windows line would be followed by an
            // empty row.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            endRow();
            if (int(rows->size()) >= limits.rows) {
                *error = QStringLiteral("В файле больше %1 строк: файл отвергнут.").arg(limits.rows);
                return false;
            }
        } else {
            cell.text += c;
            any = true;
        }
    }
    // An unclosed quote has swallowed all the rest of the file into one cell, so the result is
    // refused rather than returned.
    if (quoted) {
        *error = QStringLiteral("Файл CSV обрывается внутри кавычек (строка %1).").arg(row.number);
        return false;
    }
    // Adds a last line that has no line end. After a final line end any is false and no empty row
    // appears, while a last line of just ";" still counts.
    if (any || !cell.text.isEmpty())
        endRow();
    return true;
}

bool readSheetFile(const QString &fileName, std::vector<Row> *rows, QString *error, const Limits &limits)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Не удалось открыть файл «%1».").arg(fileName);
        return false;
    }
    // peek() leaves the position at the start, so whichever reader follows gets the whole file,
    // these bytes included.
    const QByteArray head = f.peek(4);
    if (head.startsWith("PK")) {
        const bool ok = readXlsx(&f, rows, error, limits);
        if (!ok)
            *error = QStringLiteral("%1: %2").arg(fileName, *error);
        return ok;
    }
    if (f.size() > limits.entryBytes) {
        *error = QStringLiteral("Файл «%1» слишком велик.").arg(fileName);
        return false;
    }
    const bool ok = readCsv(f.readAll(), rows, error, limits);
    if (!ok)
        *error = QStringLiteral("%1: %2").arg(fileName, *error);
    return ok;
}

} // namespace varnok::sheet
