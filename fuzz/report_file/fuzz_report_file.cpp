// Feeds bytes to the saved-report reader three ways: as a whole file, as a payload alone, and
// as a payload wrapped in an honest envelope, so the checksum does not stop the fuzzer early.
#include "ReportFile.h"

#include <cstdint>
#include <cstdlib>

using namespace varnok::report;

namespace {

QByteArray envelope(const QByteArray &payload)
{
    QByteArray file("VARNOKRP", 8);
    auto put = [&](quint64 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.append(char((v >> (8 * i)) & 0xff));
    };
    put(reportfile::version, 4);
    put(quint64(payload.size()), 8);
    put(reportfile::crc32(payload), 4);
    return file + payload;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ReportDocument doc;
    reportfile::deserialize(bytes, &doc);
    check(reportfile::parsePayload(bytes, nullptr) == reportfile::deserialize(envelope(bytes), nullptr));
    if (reportfile::parsePayload(bytes, &doc)) {
        // Whatever is accepted stays within what a page may draw, unpacks and saves back to the
        // same document.
        for (const FontSpec &f : doc.fonts)
            check(f.tenthsPt > 0 && quint64(f.tenthsPt) <= reportfile::maxFontTenths);
        for (const ReportPage &p : doc.pages) {
            const std::vector<PageItem> items = p.items();
            check(int(items.size()) == p.itemCount());
            check(p.itemCount() <= reportfile::maxItemsPerPage);
            qint64 chars = 0;
            const qint64 w = p.width, h = p.height;
            for (const PageItem &it : items) {
                chars += it.text.size();
                check(qAbs(qint64(it.x)) <= reportfile::maxItemExtent * w && qAbs(qint64(it.w)) <= reportfile::maxItemExtent * w);
                check(qAbs(qint64(it.y)) <= reportfile::maxItemExtent * h && qAbs(qint64(it.h)) <= reportfile::maxItemExtent * h);
                check(it.kind != PageItem::Kind::Text || it.font < doc.fonts.size());
            }
            check(chars <= reportfile::maxTextPerPage);
        }
        ReportDocument again;
        check(reportfile::deserialize(reportfile::serialize(doc), &again));
        check(again == doc);
    }
    return 0;
}
