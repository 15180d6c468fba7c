#pragma once
#include "ReportPages.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace varnok::report {

// The engine's own saved report: the laid-out pages exactly as previewed.
// Layout: magic "VARNOKRP", version (u32 LE), payload length (u64 LE), CRC-32 of the payload
// (u32 LE), payload. A file that is short, long, damaged or of another version is refused.
namespace reportfile {

constexpr quint32 version = 1;

// What one page may draw, far above any page the program lays out (a dense A4 statement has a
// few thousand items and some ten thousand characters), so that no file can stall a repaint;
// a file that draws more is refused.
constexpr int maxItemsPerPage = 20'000;
constexpr qint64 maxTextPerPage = 200'000;  // characters of all its texts
constexpr quint64 maxFontTenths = 1440;      // 144 pt
constexpr qint64 maxItemExtent = 2;          // an item's box at most twice the page each way
inline const char *extension() { return "vrp"; }

// Told how far a read has come, in steps of work out of a total; false stops the read, which
// then fails with an empty error and leaves *out as it was.
using Progress = std::function<bool(qint64 done, qint64 total)>;

QByteArray serialize(const ReportDocument &doc);
bool deserialize(const QByteArray &file, ReportDocument *out, QString *error = nullptr,
                 const Progress &progress = {});
// The payload alone, without the envelope's checks (the fuzzer reaches it this way).
bool parsePayload(const QByteArray &payload, ReportDocument *out, QString *error = nullptr,
                  const Progress &progress = {});

bool save(const ReportDocument &doc, const QString &fileName, QString *error = nullptr);
bool load(const QString &fileName, ReportDocument *out, QString *error = nullptr, const Progress &progress = {});

quint32 crc32(const QByteArray &data);

} // namespace reportfile
} // namespace varnok::report
