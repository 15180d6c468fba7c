/*
 * Helpers for tests of printed reports: they seed a small stock database, fill the movement table
 * for a period and turn laid-out pages back into lines of text. A test calls seedMovements(), then
 * rebuildSvod() on a data module, and compares the lines() of the resulting document with rows
 * written through L(). Expected figures and dates follow the system locale, so the same test can
 * run under different regional settings.
 */
#pragma once
#include "Query.h"
#include "ReportPages.h"
#include "PageText.h"
#include "ReportRender.h"
#include "Graf_mod.h"
#include "TempDatabase.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <algorithm>

namespace varnok::testing {

using report::Coord;
using report::PageItem;
using report::mm;

// The printed lines in reading order: page by page, top to bottom, each line's non-blank
// texts left to right.
inline std::vector<QStringList> lines(const report::ReportDocument &doc)
{
    struct At {
        int page;
        PageItem item;
    };
    std::vector<At> all;
    for (int p = 0; p < doc.pageCount(); ++p)
        for (const PageItem &it : doc.pages[size_t(p)].items())
            if (it.kind == PageItem::Kind::Text && !flat(it).isEmpty())
                all.push_back({p, it});
    // The sort is stable, so texts at the same place keep the order in which the page holds them.
    std::stable_sort(all.begin(), all.end(), [](const At &a, const At &b) {
        return a.page != b.page ? a.page < b.page : a.item.y != b.item.y ? a.item.y < b.item.y : a.item.x < b.item.x;
    });
    std::vector<QStringList> out;
    int page = -1;
    Coord y = 0;
    for (const At &a : all) {
        // y is the height of the line's first text, not of the previous one, so small offsets
        // cannot chain: of texts at 10.0, 10.4 and 10.8 mm the first two share a line and the
        // third starts another. The page has to be compared too, because y begins again at the top
        // of a new page.
        if (out.empty() || a.page != page || a.item.y - y >= mm(0.5)) {
            out.emplace_back();
            page = a.page;
            y = a.item.y;
        }
        out.back() << flat(a.item);
    }
    return out;
}

// Puts each line in brackets on a row of its own, for the messages of failed checks.
inline std::string show(const std::vector<QStringList> &ls)
{
    std::string s;
    for (const QStringList &l : ls)
        s += "\n  [" + l.join(QStringLiteral(" | ")).toStdString() + "]";
    return s;
}

inline QString num(const char *s) { return QString::fromUtf8(s).replace(u'.', QLocale::system().decimalPoint()); }
// An expected line; figures like "12.50" as the system locale writes them.
inline QStringList L(std::initializer_list<const char *> texts)
{
    // Matches an optional minus, digits, one dot and digits. Under a decimal comma 12.50 becomes
    // 12,50, while G-1, 12 and a date with two dots stay as written.
    static const QRegularExpression figure(QStringLiteral("^-?\\d+\\.\\d+$"));
    QStringList out;
    for (const char *t : texts) {
        const QString s = QString::fromUtf8(t);
        out << (figure.match(s).hasMatch() ? num(t) : s);
    }
    return out;
}
inline QString shortDate(const QDate &d) { return QLocale::system().toString(d, QLocale::ShortFormat); }
inline QString periodText(const QDate &from, const QDate &to)
{
    return QStringLiteral("c ") + shortDate(from) + QStringLiteral(" по ") + shortDate(to);
}

inline void execWithPeriod(Statement *st, const QDate &from, const QDate &to)
{
    st->setParam(QStringLiteral("START_PERIOD"), from);
    st->setParam(QStringLiteral("END_PERIOD"), to);
    st->exec();
}

// A PDF and a PNG of the pages next to the test, for looking at, when VARNOK_RENDER_DIR is set.
inline void renderForLooking(const report::ReportDocument &doc, const char *name)
{
    const QString dir = qEnvironmentVariable("VARNOK_RENDER_DIR");
    if (dir.isEmpty())
        return;
    QString error;
    // A failed export marks the calling test as failed but lets it go on.
    EXPECT_TRUE(report::exportPdf(doc, dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".pdf"), &error))
        << error.toStdString();
}

// Two warehouses, three groups, four marked products and one unmarked; receipts and sales
// on both ends of March 1-10 2024 and one receipt after it.
inline void seedMovements(TempDatabase &t)
{
    t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Центральный'), (2, 'Южный')"));
    t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES (1, 'Крупы', 1), "
                          "(2, 'Сладости', 1), (3, 'Напитки', 2)"));
    // OSTATOK is set on its own and does not follow from the movements: Гречка receives 13 and
    // loses 5 by March 10, yet its stock is 40. A printed 40.00 therefore shows the stored column.
    t.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, \"SELECT\", ID_KATEG, SHIFR, ED_IZM, OSTATOK) VALUES "
                          "(1, 'Гречка', 'Y', 1, 'G-1', 'кг', 40), (2, 'Рис', 'Y', 1, 'R-2', 'кг', 15), "
                          "(3, 'Сахар', 'Y', 2, 'S-3', 'кг', 7.5), (4, 'Сок', 'Y', 3, 'J-4', 'л', 12), "
                          "(5, 'Соль', 'N', 1, 'C-5', 'кг', 3)"));
    t.exec(QStringLiteral("INSERT INTO POSTAVS (ID_POSTAVSHIK, POSTAVSHIK) VALUES (1, 'Агроторг')"));
    t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT) VALUES (1, 'Ромашка')"));
    // Document 4 has the highest id but a date between those of documents 1 and 2, so sorting by
    // id and sorting by date give different orders.
    t.exec(QStringLiteral("INSERT INTO DOC_PRIH (ID_PRIHOD_DOC, DATE_PRIHOD, ID_POSTAVSHIK, POSTAVSHIK, N_NAKLAD_PRIHOD) "
                          "VALUES (1, '2024-03-01', 1, 'Агроторг', 'П-1'), (2, '2024-03-10', 1, 'Агроторг', 'П-2'), "
                          "(3, '2024-03-11', 1, 'Агроторг', 'П-3'), (4, '2024-03-05', 1, 'Агроторг', 'П-4')"));
    t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, ID_CLIENT, CLIENT, N_NAKLAD) VALUES "
                          "(1, '2024-03-05', 1, 'Ромашка', 'Р-1'), (2, '2024-03-07', 1, 'Ромашка', 'Р-2')"));
    // The name 'x' differs from the names in TOVAR, so a report that prints Гречка must have taken
    // it from there. Соль has a receipt too, so its mark, not a lack of movement, sets it apart.
    t.exec(QStringLiteral("INSERT INTO TOV_PRIH (ID_PRIHOD_DOC, ID_TOVAR, NAME_TOVAR, KOLVO_TOVAR, PRICE_TOVAR) VALUES "
                          "(1, 1, 'x', 10, 5), (2, 1, 'x', 2, 6), (4, 1, 'x', 1, 7), (1, 2, 'x', 4, 10), "
                          "(1, 3, 'x', 3, 20), (1, 4, 'x', 6, 2), (3, 1, 'x', 100, 1), (1, 5, 'x', 9, 9)"));
    t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, NAME_TOVAR, KOLVO_TOVAR, PRICE) VALUES "
                          "(1, 1, 'x', 3, 8), (2, 1, 'x', 2, 9), (1, 3, 'x', 1, 25), (1, 4, 'x', 5, 3)"));
}

// The selection window's preparation of the movement table: empty, refill, reopen.
inline void rebuildSvod(TDataModule4 &dm, const QDate &from, const QDate &to)
{
    // Without the clearing, rows of an earlier period would stay beside the new ones. The query is
    // reopened last so that it reads the rows of both inserts.
    dm.ClearSvod->exec();
    execWithPeriod(dm.InsPrih, from, to);
    execWithPeriod(dm.InsRash, from, to);
    dm.SvodQry->close();
    dm.SvodQry->open();
}

// Both ends belong to the period: the card test expects the receipts of March 1 and March 10 among
// its lines.
inline const QDate march1(2024, 3, 1), march10(2024, 3, 10);

} // namespace varnok::testing
