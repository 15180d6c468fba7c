#pragma once
#include "ReportDataReader.h"
#include "ReportDefinition.h"
#include "ReportLayout.h"

#include <QSettings>
#include <QStringList>
#include <gtest/gtest.h>

namespace varnok::report::test {

// Texts of a page in painting order, lines of a wrapped text joined by '|'.
inline QStringList texts(const ReportDocument &doc, int page)
{
    QStringList out;
    for (const PageItem &it : doc.pages.at(size_t(page)).items())
        if (it.kind == PageItem::Kind::Text)
            out << it.lines().join(u'|');
    return out;
}

inline QStringList allTexts(const ReportDocument &doc)
{
    QStringList out;
    for (int i = 0; i < doc.pageCount(); ++i)
        out << texts(doc, i);
    return out;
}

inline std::vector<PageItem> textItems(const ReportDocument &doc, int page)
{
    std::vector<PageItem> out;
    for (const PageItem &it : doc.pages.at(size_t(page)).items())
        if (it.kind == PageItem::Kind::Text)
            out.push_back(it);
    return out;
}

inline const PageItem *findText(const std::vector<PageItem> &items, const QString &text)
{
    for (const PageItem &it : items)
        if (it.kind == PageItem::Kind::Text && it.text == text)
            return &it;
    return nullptr;
}

// The test program keeps remembered settings in a folder of its own (see main.cpp); a test
// that reads them starts from none, as on a first run.
struct FreshSettings {
    FreshSettings()
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("varnok"), QStringLiteral("varnok")).clear();
    }
};

inline ReportDocument layoutChecked(const Report &r, ReportDataReader *reader)
{
    QStringList errors;
    ReportDocument doc = layoutReport(r, reader, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    return doc;
}

} // namespace varnok::report::test

inline std::ostream &operator<<(std::ostream &os, const QString &s) { return os << s.toStdString(); }
inline std::ostream &operator<<(std::ostream &os, const QStringList &s)
{
    return os << "[" << s.join(QStringLiteral("; ")).toStdString() << "]";
}
