/*
 * Checks the three ways a laid-out document leaves the program: the binary report file, plain text
 * and PDF. The file and PDF tests share a sample report run through the real layout, while the
 * plain-text test builds its pages by hand so that every column can be computed. The file tests
 * cover an exact round trip and then damage to the envelope and to the payload inside it.
 */
#include "ReportFile.h"
#include "ReportRender.h"
#include "TestSupport.h"

#include <QTemporaryDir>

using namespace varnok::report;
using namespace varnok::report::test;

namespace {

// The row count sets the size: 80 rows of 6 mm need 480 mm, more than a landscape A4 sheet is
// high, so the default spans several pages.
ReportDocument sampleDocument(int rows = 80)
{
    // Built on the first call and reused; only the data differs between calls.
    static Report r = [] {
        Report r;
        // The report's name becomes the document's title, which the round trip checks.
        r.name = QStringLiteral("Образец");
        r.page.landscape = true;
        r.columnHeader.height = mm(6);
        r.columnHeader.addLabel(0, 0, mm(60), mm(6), QStringLiteral("Наименование")).setFrame();
        r.columnHeader.addLabel(mm(60), 0, mm(30), mm(6), QStringLiteral("Сумма")).setFrame().setBold();
        r.detail.height = mm(6);
        r.detail.addField(0, 0, mm(60), mm(6), QStringLiteral("NAME")).setFrame().setAutoStretch();
        r.detail.addField(mm(60), 0, mm(30), mm(6), QStringLiteral("S"))
            .setFrame(FrameLeft | FrameRight | FrameBottom)
            .setAlign(HAlign::Right)
            .setMask(QStringLiteral("0.00  "));
        r.detail.addHLine(0, mm(6), mm(90)).setPen(10, PenStyle::Dot);
        return r;
    }();
    std::vector<std::vector<QVariant>> data;
    for (int i = 0; i < rows; ++i)
        data.push_back({QStringLiteral("Товар №%1 «ёлка»").arg(i), i * 1.5});
    MemoryDataReader reader(QStringList{"NAME", "S"}, data);
    return layoutChecked(r, &reader);
}

} // namespace

TEST(ReportFile, RoundTripsExactlyThroughAFile)
{
    const ReportDocument doc = sampleDocument();
    // pages[1] is read below, so there must be a second page.
    ASSERT_GT(doc.pageCount(), 1);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("r.vrp"));
    ASSERT_TRUE(reportfile::save(doc, name));
    ReportDocument back;
    QString error;
    ASSERT_TRUE(reportfile::load(name, &back, &error)) << error;
    EXPECT_TRUE(back == doc);
    EXPECT_EQ(back.pages[1].items(), doc.pages[1].items());
    EXPECT_EQ(back.title, QStringLiteral("Образец"));
}

TEST(ReportFile, RefusesTruncatedCorruptAndHostileFiles)
{
    const QByteArray good = reportfile::serialize(sampleDocument(5));
    // A null document pointer is allowed: the bytes are checked and nothing is stored.
    ASSERT_TRUE(reportfile::deserialize(good, nullptr));
    // True only if the reader fails, gives a reason and leaves the caller's document as it was.
    auto refused = [](const QByteArray &bytes) {
        ReportDocument out;
        out.title = QStringLiteral("untouched");
        QString error;
        const bool ok = reportfile::deserialize(bytes, &out, &error);
        return !ok && !error.isEmpty() && out.title == QStringLiteral("untouched");
    };
    // About a hundred cuts whatever the size: 970 bytes give a step of 10 and cuts at 0, 10 … 960.
    // The minimum step of 1 keeps the loop moving on a tiny file.
    for (qsizetype cut = 0; cut < good.size(); cut += qMax<qsizetype>(1, good.size() / 97))
        EXPECT_TRUE(refused(good.left(cut))) << "cut at " << cut;
    EXPECT_TRUE(refused(good + "x"));
    // One flip for each part: signature (0), version (9), payload size (13), checksum (21), then
    // the middle and the last byte of the payload.
    for (qsizetype pos : {qsizetype(0), qsizetype(9), qsizetype(13), qsizetype(21), good.size() / 2,
                          good.size() - 1}) {
        QByteArray bad = good;
        bad[pos] = char(bad[pos] ^ 0x41);
        EXPECT_TRUE(refused(bad)) << "flip at " << pos;
    }
    // A payload with a valid checksum but lying counts is refused by the parser itself.
    const QByteArray payload = good.mid(24);
    QByteArray lying = payload;
    // The title's length fits one byte: "Образец" takes 14 bytes, so the font count is at offset
    // 15. It becomes 127 without changing the payload's length.
    lying[1 + lying[0]] = char(0x7f); // font count right after the title
    EXPECT_FALSE(reportfile::parsePayload(lying, nullptr));
    QByteArray rewrapped = good.left(24) + lying;
    // The size field still holds, so only the checksum at offsets 20 to 23 is rewritten, low byte
    // first. That brings the false count past the envelope to the parser.
    const quint32 crc = reportfile::crc32(lying);
    for (int i = 0; i < 4; ++i)
        rewrapped[20 + i] = char((crc >> (8 * i)) & 0xff);
    EXPECT_TRUE(refused(rewrapped));
    EXPECT_TRUE(refused(QByteArray(64, '\xff')));
}

TEST(PlainText, PlacesTextOnCharacterGridAndDividesPages)
{
    ReportDocument doc;
    doc.fonts.push_back(FontSpec{});
    for (int p = 0; p < 2; ++p) {
        ReportPage page;
        page.width = mm(210);
        page.height = mm(297);
        auto text = [&](Coord x, Coord y, Coord w, HAlign a, const QString &s) {
            PageItem it;
            it.kind = PageItem::Kind::Text;
            it.x = x;
            it.y = y;
            it.w = w;
            it.h = mm(5);
            it.lineHeight = mm(4.23);
            it.align = a;
            it.text = s;
            page.append(it);
        };
        text(0, 0, mm(21.2), HAlign::Left, QStringLiteral("Имя"));
        text(mm(21.2), 0, mm(21.2), HAlign::Right, QStringLiteral("12,50  "));
        // A neighbour too close still keeps one blank between the two.
        text(mm(21.2 * 2), 0, mm(10), HAlign::Left, QStringLiteral("Дальше"));
        // The newline splits the item into two rows, each centred by itself: two characters in ten
        // columns start at column 4.
        text(0, mm(4.23 * 2), mm(21.2), HAlign::Center, QStringLiteral("ab|cd").replace(u'|', u'\n'));
        doc.pages.push_back(page);
    }
    // 21.2 mm is ten columns. "12,50  " is seven characters set right in columns 10 to 19, so it
    // starts at 13, ten blanks after "Имя". Its own two blanks plus the one kept make three before
    // "Дальше". The item two line heights down leaves row 1 empty.
    const QString page = QStringLiteral("Имя") + QString(10, u' ') + QStringLiteral("12,50")
        + QString(3, u' ') + QStringLiteral("Дальше\n\n    ab\n    cd\n");
    // The form feed stands between pages, not after the last.
    EXPECT_EQ(toPlainText(doc), page + u'\f' + page);
}

TEST(Pdf, WritesOnePdfPagePerReportPage)
{
    const ReportDocument doc = sampleDocument();
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("r.pdf"));
    ASSERT_TRUE(exportPdf(doc, name));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // The newline in the pattern keeps the page tree's "/Type /Pages" out of the count.
    EXPECT_EQ(pdf.count("/Type /Page\n"), doc.pageCount());
    // 297 mm / 25.4 * 72 is 841.9, so the wide side comes first as 842.
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 842"));  // landscape A4 in points
}
