#pragma once
#include "ReportPages.h"

#include <QByteArray>
#include <QString>

namespace varnok::report {

// The engine's own saved report: the laid-out pages exactly as previewed.
// Layout: magic "VARNOKRP", version (u32 LE), payload length (u64 LE), CRC-32 of the payload
// (u32 LE), payload. A file that is short, long, damaged or of another version is refused.
namespace reportfile {

constexpr quint32 version = 1;
inline const char *extension() { return "vrp"; }

QByteArray serialize(const ReportDocument &doc);
bool deserialize(const QByteArray &file, ReportDocument *out, QString *error = nullptr);
// The payload alone, without the envelope's checks (the fuzzer reaches it this way).
bool parsePayload(const QByteArray &payload, ReportDocument *out, QString *error = nullptr);

bool save(const ReportDocument &doc, const QString &fileName, QString *error = nullptr);
bool load(const QString &fileName, ReportDocument *out, QString *error = nullptr);

quint32 crc32(const QByteArray &data);

} // namespace reportfile
} // namespace varnok::report
