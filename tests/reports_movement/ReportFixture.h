/*
 * Turns a laid-out report into plain lists that tests can compare with expected texts. Items are
 * gathered page by page in the order each page holds them, so a result runs across page breaks as
 * one sequence. Texts are compared through flat(), and the locale helpers give expected figures
 * and dates the form the report prints.
 */
#pragma once
#include "PageText.h"
#include "ReportPages.h"
#include "TempDatabase.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

namespace varnok::testing {

using report::Coord;
using report::PageItem;
using report::mm;

inline std::vector<PageItem> items(const report::ReportDocument &doc, PageItem::Kind kind)
{
    std::vector<PageItem> out;
    for (const auto &page : doc.pages)
        for (const PageItem &it : page.items())
            if (it.kind == kind)
                out.push_back(it);
    return out;
}

// The printed texts in painting order, without the given ones (column heads repeat).
inline QStringList outline(const report::ReportDocument &doc, const QStringList &skip = {})
{
    QStringList out;
    for (const PageItem &it : items(doc, PageItem::Kind::Text))
        if (!skip.contains(flat(it)))
            out << flat(it);
    return out;
}

inline std::vector<PageItem> findAll(const report::ReportDocument &doc, const QString &text)
{
    std::vector<PageItem> out;
    for (const PageItem &it : items(doc, PageItem::Kind::Text))
        if (flat(it) == text)
            out.push_back(it);
    return out;
}

inline std::optional<PageItem> find(const report::ReportDocument &doc, const QString &text)
{
    auto all = findAll(doc, text);
    return all.empty() ? std::nullopt : std::optional<PageItem>(all.front());
}

inline bool hasBox(const report::ReportDocument &doc, Coord x, Coord y, Coord w)
{
    for (const PageItem &r : items(doc, PageItem::Kind::Rect))
        if (std::abs(r.x - x) < mm(0.1) && std::abs(r.y - y) < mm(0.1) && std::abs(r.w - w) < mm(0.1))
            return true;
    return false;
}

// Figures written with '.' as the system locale writes them.
inline QString localNumbers(QString s)
{
    // A point counts only between two digits, so 10.00 changes but a full stop does not; a date
    // such as 01.03.2024 would be changed too.
    static const QRegularExpression figure(QStringLiteral("(\\d)\\.(\\d)"));
    return s.replace(figure, QStringLiteral("\\1") + QLocale::system().decimalPoint() + QStringLiteral("\\2"));
}

inline QString shortDate(const QDate &d) { return QLocale::system().toString(d, QLocale::ShortFormat); }

} // namespace varnok::testing

// Stands in the global namespace like QString, so argument-dependent lookup finds it.
inline std::ostream &operator<<(std::ostream &os, const QString &s) { return os << s.toStdString(); }
inline std::ostream &operator<<(std::ostream &os, const QStringList &s)
{
    return os << "[" << s.join(QStringLiteral(" | ")).toStdString() << "]";
}
