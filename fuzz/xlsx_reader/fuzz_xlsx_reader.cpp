// Feeds bytes to the spreadsheet reader three ways: as a whole archive, as CSV, and as the
// shared strings and sheet of an honest archive (split at the first NUL), so the zip layer
// does not stop the fuzzer before the XML.
#include "SheetReader.h"

#include <QBuffer>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <zlib.h>

using namespace varnok::sheet;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void put(QByteArray &out, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// An honest archive of stored entries.
QByteArray archive(const QByteArray &strings, const QByteArray &sheet)
{
    const std::pair<const char *, QByteArray> parts[] = {
        {"xl/workbook.xml", "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                            "<sheets><sheet name=\"1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", strings},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    QByteArray out, dir;
    for (const auto &[name, data] : parts) {
        const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        const QByteArray n(name);
        const quint32 offset = quint32(out.size());
        put(out, 0x04034b50, 4);
        put(out, 20, 2);
        put(out, 0, 2); // flags
        put(out, 0, 2); // stored
        put(out, 0, 4); // time and date
        put(out, crc, 4);
        put(out, quint32(data.size()), 4);
        put(out, quint32(data.size()), 4);
        put(out, quint32(n.size()), 2);
        put(out, 0, 2);
        out += n + data;
        put(dir, 0x02014b50, 4);
        put(dir, 20, 2);
        put(dir, 20, 2);
        put(dir, 0, 2);
        put(dir, 0, 2);
        put(dir, 0, 4);
        put(dir, crc, 4);
        put(dir, quint32(data.size()), 4);
        put(dir, quint32(data.size()), 4);
        put(dir, quint32(n.size()), 2);
        dir.append(12, char(0)); // extra, comment, disk, attributes
        put(dir, offset, 4);
        dir += n;
    }
    const quint32 dirOffset = quint32(out.size());
    out += dir;
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, 4, 2);
    put(out, 4, 2);
    put(out, quint32(dir.size()), 4);
    put(out, dirOffset, 4);
    put(out, 0, 2);
    return out;
}

// Whatever is accepted is well formed: rows numbered upwards within the limits, no cell
// past the last column, figures finite.
void checkRows(const std::vector<Row> &rows, const Limits &limits)
{
    int last = 0;
    for (const Row &r : rows) {
        check(r.number > last && r.number <= limits.rows);
        last = r.number;
        check(r.cells.size() <= size_t(limits.columns));
        for (const Cell &c : r.cells)
            check(c.kind != Cell::Kind::Number || std::isfinite(c.number));
    }
}

void readArchive(const QByteArray &bytes, const Limits &limits)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    std::vector<Row> rows;
    QString error;
    if (readXlsx(&buf, &rows, &error, limits))
        checkRows(rows, limits);
    else
        check(!error.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Limits limits;
    limits.entryBytes = 1 << 20;
    limits.sharedStrings = 10000;
    limits.textChars = 1 << 20;
    limits.rows = 100000;
    limits.columns = 64;

    readArchive(bytes, limits);
    std::vector<Row> rows;
    QString error;
    if (readCsv(bytes, &rows, &error, limits))
        checkRows(rows, limits);
    const qsizetype nul = bytes.indexOf('\0');
    readArchive(archive(nul < 0 ? QByteArray() : bytes.left(nul), nul < 0 ? bytes : bytes.mid(nul + 1)), limits);
    return 0;
}
