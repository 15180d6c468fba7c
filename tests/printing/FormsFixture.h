#pragma once
#include "ReportPages.h"
#include "PageText.h"
#include "TempDatabase.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <optional>

namespace varnok::testing {

using report::Coord;
using report::PageItem;
using report::mm;

inline std::optional<PageItem> find(const report::ReportDocument &doc, const QString &text)
{
    for (const PageItem &it : textItems(doc))
        if (flat(it) == text)
            return it;
    return std::nullopt;
}

// The text whose box starts on the row at y and lies between the page columns x0 and x1.
inline std::optional<PageItem> cellAt(const report::ReportDocument &doc, Coord y, Coord x0, Coord x1)
{
    for (const PageItem &it : textItems(doc))
        if (std::abs(it.y - y) < mm(0.5) && it.x >= x0 && it.x + it.w <= x1)
            return it;
    return std::nullopt;
}

// An amount as the system locale writes it: "97.62" in Russian is "97,62".
inline QString num(const char *s) { return QString::fromUtf8(s).replace(u'.', QLocale::system().decimalPoint()); }

inline QString shortDate(int y, int m, int d) { return QLocale::system().toString(QDate(y, m, d), QLocale::ShortFormat); }

} // namespace varnok::testing

inline std::ostream &operator<<(std::ostream &os, const QString &s) { return os << s.toStdString(); }
inline std::ostream &operator<<(std::ostream &os, const QStringList &s)
{
    return os << "[" << s.join(QStringLiteral("; ")).toStdString() << "]";
}
