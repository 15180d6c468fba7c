// The saved-report reader against crafted files: counts no file of its size can hold, text the
// writer would not give back, files too large to be a report.
#include "ReportFile.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

using namespace varnok::report;

namespace {

// Builds a 24-byte header and puts the payload behind it: 8 bytes of signature, 4 of version, 8 of
// payload length, 4 of CRC-32. Length and checksum are computed from whatever payload is given, so
// a malformed one still sits in a consistent envelope and its refusal has to come from a check of
// the contents.
QByteArray envelope(const QByteArray &payload)
{
    QByteArray file("VARNOKRP", 8);
    // Writes the lowest byte first whatever the host's byte order: 24 in 4 bytes becomes 18 00 00
    // 00 in hex.
    auto put = [&](quint64 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.append(char((v >> (8 * i)) & 0xff));
    };
    put(reportfile::version, 4);
    put(quint64(payload.size()), 8);
    put(reportfile::crc32(payload), 4);
    return file + payload;
}

// Takes bytes and not a QString, so sequences that are not valid UTF-8 reach the file unchanged.
void rawString(QByteArray &out, const QByteArray &bytes)
{
    // The prefix counts bytes, not characters: "Отчёт " with a stray \xd0 behind it is 5 * 2 + 1 +
    // 1 = 12.
    writeVarint(out, quint64(bytes.size()));
    out.append(bytes);
}

// A payload: the title's bytes, fonts by family bytes, then `pages` empty A4 pages.
QByteArray payload(const QByteArray &title, const QList<QByteArray> &families, quint64 pages)
{
    QByteArray p;
    rawString(p, title);
    writeVarint(p, quint64(families.size()));
    for (const QByteArray &f : families) {
        rawString(p, f);
        // The values after the family are the same for every font, so entries with equal families
        // are identical.
        writeVarint(p, 90);
        p.append(char(0));
    }
    writeVarint(p, pages);
    // Writes as many page records as the count announces, so a refused page count is not simply a
    // payload that ends too early.
    for (quint64 i = 0; i < pages; ++i) {
        writeVarint(p, 1);
        writeVarint(p, 1);
        writeVarint(p, 0);
        writeVarint(p, 0);
    }
    return p;
}

const QList<QByteArray> fourFonts = {"Arial", "Arial", "Times New Roman", "Courier New"};

// `inError` is a fragment the error message must contain, which ties each refusal to the intended
// check.
struct Hostile {
    const char *what;
    QByteArray file;
    const char *inError;
};

} // namespace

TEST(ReportFileReader, RefusesCraftedFilesWithAValidEnvelope)
{
    // 100'001 pages is one more than the largest count the round-trip test below has accepted.
    // Fonts are numbered from 1 in the messages: the bad family follows the four of `fourFonts`,
    // hence 5.
    const QList<Hostile> cases = {
        {"five million empty pages", envelope(payload("", {"Arial"}, 5'000'000)), "число страниц"},
        {"more pages than any report", envelope(payload("", {"Arial"}, 100'001)), "число страниц"},
        {"a font family that is not UTF-8", envelope(payload("", fourFonts + QList<QByteArray>{QByteArray(200, '\xff')}, 1)),
         "шрифт 5"},
        {"a family of encoded surrogates", envelope(payload("", {"\xed\xa0\xbd\xed\xb8\x80"}, 1)), "шрифт 1"},
        {"a title cut inside a character", envelope(payload("Отчёт \xd0", {"Arial"}, 1)), "заголовок"},
        {"an overlong encoding in the title", envelope(payload("\xc0\xaf", {"Arial"}, 1)), "заголовок"},
    };
    for (const Hostile &c : cases) {
        SCOPED_TRACE(c.what);
        ReportDocument out;
        QString error;
        EXPECT_FALSE(reportfile::deserialize(c.file, &out, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.inError))) << error.toStdString();
        EXPECT_TRUE(out.pages.empty());
    }
}

// One page that would stall every repaint of the preview is refused with its number; a dense
// page of the kind the program lays out reads.
TEST(ReportFileReader, APageThatDrawsMoreThanAReportPageIsRefused)
{
    // Items step down 1 mm at a time and start over after 250, so their tops run from 10 to 259 mm
    // and the 4 mm boxes stay on the A4 page however many there are.
    auto docOf = [](int items, const QString &text, int tenthsPt, Coord w = mm(190)) {
        ReportDocument doc;
        doc.fonts.push_back(FontSpec{QStringLiteral("Arial"), tenthsPt});
        ReportPage page;
        page.width = mm(210);
        page.height = mm(297);
        for (int i = 0; i < items; ++i) {
            PageItem it;
            it.x = mm(10);
            it.y = mm(10) + (i % 250) * mm(1);
            it.w = w;
            it.h = mm(4);
            it.lineHeight = mm(4);
            it.text = text;
            page.append(it);
        }
        doc.pages.push_back(page);
        return doc;
    };
    const QString line2000 = QString(2000, u'Ж');
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << line2000;
    struct Case {
        const char *what;
        ReportDocument doc;
        bool read;
    };
    // Each refused case is extreme in one respect. The 2000 lines make some 4 million characters
    // in a single item, which a limit on items alone would let through, while the dense page has
    // 3000 items of 12 characters, 36,000 in all.
    const Case cases[] = {
        {"a dense statement page", docOf(3000, QStringLiteral("1 234 567,89"), 80), true},
        {"one text of 2000 lines of 2000 characters", docOf(1, lines.join(u'\n'), 100), false},
        {"a 1000 pt font", docOf(1, QStringLiteral("Итого"), 10000), false},
        {"100 000 text items", docOf(100000, QStringLiteral("x"), 80), false},
        {"a box a hundred pages wide", docOf(1, QStringLiteral("x"), 80, mm(21000)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReportDocument out;
        QString error;
        EXPECT_EQ(reportfile::deserialize(reportfile::serialize(c.doc), &out, &error), c.read) << error.toStdString();
        if (!c.read) {
            // The message may name the page or the font, since the oversized font can be reported
            // against either.
            EXPECT_TRUE(error.contains(QStringLiteral("страница 1")) || error.contains(QStringLiteral("шрифт 1")))
                << error.toStdString();
            EXPECT_TRUE(out.pages.empty());
        }
    }
}

// Whatever the reader accepts, the writer writes back to a file that reads as the same report.
TEST(ReportFileReader, EveryAcceptedFileSavesAndReadsBackTheSame)
{
    // These payloads must already be in the writer's own form, because the bytes are compared too.
    // A reader that dropped the leading byte order mark, or merged the two equal Arial entries of
    // `fourFonts`, would fail here.
    const QList<QByteArray> accepted = {
        payload("", {"Arial"}, 1),
        payload("\xef\xbb\xbf" "Отчёт с меткой порядка байтов", {"Arial"}, 2),
        payload("Эмодзи \xf0\x9f\x93\xa6 и «ёлочки»", fourFonts + QList<QByteArray>{"Liberation Sans"}, 3),
        payload(QByteArray(4096, 'a'), {QByteArray(256, 'b')}, 1),
        payload("С нулём \0 внутри", {QByteArray("A\0B", 3)}, 100'000),
    };
    for (const QByteArray &p : accepted) {
        ReportDocument doc;
        QString error;
        ASSERT_TRUE(reportfile::deserialize(envelope(p), &doc, &error)) << error.toStdString();
        ReportDocument again;
        ASSERT_TRUE(reportfile::deserialize(reportfile::serialize(doc), &again, &error)) << error.toStdString();
        EXPECT_TRUE(again == doc);
        EXPECT_EQ(reportfile::serialize(again), envelope(p)); // byte for byte
    }
}

TEST(ReportFileReader, AFileLargerThanAnyReportIsRefusedUnread)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("huge.vrp"));
    {
        // The inner scope closes the file, flushing what was written, before it is loaded by name.
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(envelope(payload("", {"Arial"}, 1)));
        // Grows the file to 314,572,800 bytes behind a well-formed small report, so the size is
        // what the error has to be about.
        ASSERT_TRUE(f.resize(qint64(300) << 20)); // sparse: takes no disk
    }
    ReportDocument out;
    QString error;
    EXPECT_FALSE(reportfile::load(name, &out, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("слишком большой"))) << error.toStdString();
}
