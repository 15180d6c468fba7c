#pragma once
// The texts of laid-out report pages, as the report tests compare them.
#include "ReportPages.h"

#include <QStringList>
#include <vector>

namespace varnok::testing {

// The text items of every page, in painting order.
inline std::vector<report::PageItem> textItems(const report::ReportDocument &doc)
{
    std::vector<report::PageItem> out;
    for (const auto &page : doc.pages)
        for (const report::PageItem &it : page.items())
            if (it.kind == report::PageItem::Kind::Text)
                out.push_back(it);
    return out;
}

// Lines of a wrapped text joined by a blank, figures without their mask's padding.
inline QString flat(const report::PageItem &it) { return it.lines().join(u' ').trimmed(); }

inline QStringList flatTexts(const report::ReportDocument &doc)
{
    QStringList out;
    for (const report::PageItem &it : textItems(doc))
        out << flat(it);
    return out;
}

} // namespace varnok::testing
