// «Возвраты от покупателей» and «Возвраты поставщикам»: the posted returns of the period for the
// marked goods and partners, grouped by partner and product, with totals that equal the stored
// lines' sums.
#include "Database.h"
#include "ReportFixture.h"
#include "ReturnReports.h"

#include <QStringList>
#include <utility>
#include <vector>

namespace varnok::testing {
namespace {

const QDate from(2003, 2, 1), to(2003, 2, 28);

// Two decimals, no grouping of thousands, and the decimal point of the system locale: with a comma
// there, 370370.34 becomes 370370,34. The literals below, such as 12,5, are written with a comma.
QString money(double v) { return QString::number(v, 'f', 2).replace(u'.', QLocale::system().decimalPoint()); }

struct ReturnsReports : ::testing::Test {
    TempDatabase t;

    void SetUp() override
    {
        t.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, SHIFR, \"SELECT\") VALUES "
                              "(1, 'Сахар-песок', 'С-01', 'Y'), (2, 'Мука пшеничная', 'М-02', 'Y'), "
                              "(3, 'Соль', 'С-03', 'N')"));
        // Client 2's name here is longer than the one stored on document В-3. The expected
        // headings are read from CLIENT, so a report that printed the document's own copy would
        // differ.
        t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT, SEL) VALUES (1, 'ООО «Вега»', 'Y'), "
                              "(2, 'ИП Морозов Алексей Николаевич', 'Y'), (3, 'ЗАО «Не отмечен»', 'N')"));
        t.exec(QStringLiteral("INSERT INTO POSTAVS (ID_POSTAVSHIK, POSTAVSHIK, SEL) VALUES (1, 'ЗАО «Химпром-Сбыт»', 'Y'), "
                              "(2, 'ООО «Волга»', 'N')"));
        // Posted, a draft, one after the period, one of a client not marked.
        t.exec(QStringLiteral("INSERT INTO DOC_VOZP (ID_VOZP, DATA_VOZP, N_VOZP, ID_CLIENT, CLIENT, PROVEDEN) VALUES "
                              "(1, '2003-02-05', 'В-1', 1, 'ООО «Вега»', '+'), (2, '2003-02-10', 'В-2', 1, 'ООО «Вега»', '+'), "
                              "(3, '2003-02-12', 'В-3', 2, 'ИП Морозов', '+'), (4, '2003-02-12', 'В-4', 1, 'ООО «Вега»', ''), "
                              "(5, '2003-03-01', 'В-5', 1, 'ООО «Вега»', '+'), (6, '2003-02-15', 'В-6', 3, 'x', '+')"));
        // Marked goods of ООО «Вега» come to 222.5 + 370370.34 + 35.6 = 370628.44 and those of
        // client 2 to 98765.43, 469393.87 in all. The 9 for Соль stands on a posted document of a
        // marked client, so only the product's own mark keeps it out.
        t.exec(QStringLiteral(
            "INSERT INTO TOV_VOZP (ID_VOZP, ID_TOVAR, NAME_TOVAR, KOLVO, PRICE, SUMMA, KUDA) VALUES "
            "(1, 1, 'Сахар-песок', 12.5, 17.8, 222.5, ''), (1, 2, 'Мука пшеничная', 3, 123456.78, 370370.34, 'брак'), "
            "(2, 1, 'Сахар-песок', 2, 17.8, 35.6, 'на склад'), (1, 3, 'Соль', 1, 9, 9, ''), "
            "(3, 2, 'Мука пшеничная', 1, 98765.43, 98765.43, ''), (4, 1, 'Сахар-песок', 100, 1, 100, ''), "
            "(5, 1, 'Сахар-песок', 7, 1, 7, ''), (6, 1, 'Сахар-песок', 8, 1, 8, '')"));
        // ВП-2 is posted and in the period but its supplier is not marked; ВП-3 has a marked
        // supplier but is a draft. Each is left out for one reason only.
        t.exec(QStringLiteral("INSERT INTO DOC_VOZV (ID_VOZV, DATA_VOZV, N_VOZV, ID_POSTAVSHIK, POSTAVSHIK, PROVEDEN) VALUES "
                              "(1, '2003-02-03', 'ВП-1', 1, 'ЗАО «Химпром-Сбыт»', '+'), "
                              "(2, '2003-02-04', 'ВП-2', 2, 'ООО «Волга»', '+'), "
                              "(3, '2003-02-04', 'ВП-3', 1, 'ЗАО «Химпром-Сбыт»', '')"));
        t.exec(QStringLiteral("INSERT INTO TOV_VOZV (ID_VOZV, ID_TOVAR, NAME_TOVAR, KOLVO, PRICE, SUMMA) VALUES "
                              "(1, 2, 'Мука пшеничная', 40, 2469.13, 98765.2), (1, 1, 'Сахар-песок', 0.25, 15, 3.75), "
                              "(2, 1, 'Сахар-песок', 5, 15, 75), (3, 1, 'Сахар-песок', 6, 15, 90)"));
    }

    // The sums of the lines that belong in the report, asked of the tables themselves.
    std::vector<std::pair<QString, double>> sums(const QString &sql)
    {
        // The SQL must have ?1 and ?2 for the period and give a name and a sum as its first two
        // columns. Rows keep the query's order, because the callers compare it with the printed
        // order too.
        std::vector<std::pair<QString, double>> out;
        auto st = t.db->prepare(sql);
        st.bind(1, from);
        st.bind(2, to);
        while (st.step())
            out.emplace_back(st.value(0).toString(), st.value(1).toDouble());
        return out;
    }
};

// The texts printed on a caption's row between x0 and x1, for each time the caption comes.
QStringList valuesAfter(const report::ReportDocument &doc, const QString &caption, Coord x0, Coord x1)
{
    // A row is found by an exactly equal y, and a text counts only when it lies wholly between x0
    // and x1. Each occurrence of the caption adds one entry, an empty string if nothing is in the
    // window, so the size of the result also tells how often the caption was printed.
    QStringList out;
    const auto texts = items(doc, PageItem::Kind::Text);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (flat(texts[i]) != caption)
            continue;
        // The caption itself is left out by address, which works because the loop takes references
        // into the same container. Several texts in the window are joined by a space in the order
        // items gives them.
        QStringList row;
        for (const PageItem &it : texts)
            if (it.y == texts[i].y && &it != &texts[i] && it.x >= x0 && it.x + it.w <= x1)
                row << flat(it);
        out << row.join(u' ');
    }
    return out;
}

TEST_F(ReturnsReports, CustomerReturnsByClientAndProductAddUpToTheStoredLines)
{
    const auto doc = returnsReportPages(*t.db, ReturnsReport::FromCustomers, from, to);
    ASSERT_GE(doc.pageCount(), 1);
    const QStringList texts = outline(doc);
    EXPECT_TRUE(texts.contains(QStringLiteral("Возвраты от покупателей")));
    EXPECT_TRUE(texts.contains(QStringLiteral("за период c ") + shortDate(from) + QStringLiteral(" по ") + shortDate(to)));

    const QString in = QStringLiteral(
        " FROM DOC_VOZP V JOIN TOV_VOZP T ON T.ID_VOZP = V.ID_VOZP JOIN TOVAR G ON G.ID_TOVAR = T.ID_TOVAR "
        "JOIN CLIENT C ON C.ID_CLIENT = V.ID_CLIENT WHERE V.PROVEDEN = '+' AND G.\"SELECT\" = 'Y' AND C.SEL = 'Y' "
        "AND V.DATA_VOZP BETWEEN ?1 AND ?2 ");
    // The clients in name order, each with its total; the products within each client likewise.
    const auto byClient = sums(QStringLiteral("SELECT C.CLIENT, SUM(T.SUMMA)") + in
                               + QStringLiteral("GROUP BY C.CLIENT ORDER BY C.CLIENT COLLATE RU"));
    // Grouping by client first keeps Мука of the two clients apart. И sorts before О, so the three
    // groups are Мука 98765.43 for client 2, then Мука 370370.34 and Сахар-песок 258.10 for ООО
    // «Вега».
    const auto byProduct = sums(QStringLiteral("SELECT G.NAME_TOVAR, SUM(T.SUMMA)") + in
                                + QStringLiteral("GROUP BY C.CLIENT, G.NAME_TOVAR ORDER BY C.CLIENT COLLATE RU, "
                                                 "G.NAME_TOVAR COLLATE RU"));
    const auto all = sums(QStringLiteral("SELECT 'all', SUM(T.SUMMA)") + in);
    ASSERT_EQ(byClient.size(), 2u);
    ASSERT_EQ(byProduct.size(), 3u);

    QStringList clients, clientTotals, products, productTotals;
    for (const auto &[name, sum] : byClient) {
        clients << name;
        clientTotals << money(sum);
    }
    for (const auto &[name, sum] : byProduct) {
        products << name;
        productTotals << money(sum);
    }
    // The left edge of the sum column is the offset plus the widths before it, 130 mm, and its
    // right edge is at 168 mm. The figures follow the report's own layout and have to change with
    // its column widths.
    const Coord sumX = mm(10 + 26 + 32 + 30 + 32), sumEnd = sumX + mm(38);
    EXPECT_EQ(valuesAfter(doc, QStringLiteral("Клиент:"), mm(11), mm(200)), clients);
    EXPECT_EQ(valuesAfter(doc, QStringLiteral("Итого по клиенту:"), sumX, sumEnd), clientTotals);
    EXPECT_EQ(valuesAfter(doc, QStringLiteral("Итого по товару:"), sumX, sumEnd), productTotals);
    // The list on the right has one entry, so this also demands that the grand total be printed
    // once only.
    EXPECT_EQ(valuesAfter(doc, QStringLiteral("Всего возвращено:"), sumX, sumEnd), QStringList{money(all.front().second)});

    // What is not in the books for the report is nowhere on it.
    for (const char *absent : {"В-4", "В-5", "В-6", "Соль", "ЗАО «Не отмечен»"})
        EXPECT_FALSE(texts.contains(QString::fromUtf8(absent))) << absent;
    // On a string list contains matches entire entries, so 12,5 has to be the whole of an entry
    // and not a part of a longer number.
    for (const char *present : {"В-1", "В-2", "В-3", "брак", "на склад", "12,5", "370370,34"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(present))) << present;
    // A product's quantity total under the quantity column.
    EXPECT_EQ(valuesAfter(doc, QStringLiteral("Итого по товару:"), mm(10 + 26 + 32), mm(10 + 26 + 32 + 30)).first().split(u' ').first(),
              QStringLiteral("1"));
}

TEST_F(ReturnsReports, SupplierReturnsTakeTheMarkedSuppliersPostedDocuments)
{
    const auto doc = returnsReportPages(*t.db, ReturnsReport::ToSuppliers, from, to);
    const QStringList texts = outline(doc);
    EXPECT_TRUE(texts.contains(QStringLiteral("Возвраты поставщикам")));
    EXPECT_TRUE(texts.contains(QStringLiteral("ЗАО «Химпром-Сбыт»")));
    EXPECT_FALSE(texts.contains(QStringLiteral("ООО «Волга»")));
    EXPECT_FALSE(texts.contains(QStringLiteral("ВП-3"))) << "a draft";
    EXPECT_FALSE(texts.contains(QStringLiteral("Куда")));
    const Coord sumX = mm(10 + 30 + 40 + 36 + 40), sumEnd = sumX + mm(44);
    EXPECT_EQ(valuesAfter(doc, QStringLiteral("Итого по товару:"), sumX, sumEnd),
              (QStringList{money(98765.2), money(3.75)})) << "Мука before Сахар";
    EXPECT_EQ(valuesAfter(doc, QStringLiteral("Итого по поставщику:"), sumX, sumEnd), QStringList{money(98768.95)});
    EXPECT_TRUE(texts.contains(QStringLiteral("0,25")));

    // The marks choose: with the supplier unmarked the report has no lines and a nought total.
    t.exec(QStringLiteral("UPDATE POSTAVS SET SEL = 'N'"));
    const auto none = returnsReportPages(*t.db, ReturnsReport::ToSuppliers, from, to);
    EXPECT_FALSE(outline(none).contains(QStringLiteral("ВП-1")));
    EXPECT_EQ(valuesAfter(none, QStringLiteral("Всего возвращено:"), sumX, sumEnd), QStringList{money(0)});
}

TEST_F(ReturnsReports, AProductRunningOntoAFurtherPageIsHeadedAgain)
{
    // Eighty more lines of one product on В-2, a posted document of a marked client, make a single
    // group long enough to cross a page break.
    QStringList rows;
    for (int i = 0; i < 80; ++i)
        rows << QStringLiteral("(2, 1, 'Сахар-песок', 1, 1234.56, 1234.56, '')");
    t.exec(QStringLiteral("INSERT INTO TOV_VOZP (ID_VOZP, ID_TOVAR, NAME_TOVAR, KOLVO, PRICE, SUMMA, KUDA) VALUES ")
           + rows.join(u','));
    const auto doc = returnsReportPages(*t.db, ReturnsReport::FromCustomers, from, to);
    ASSERT_GE(doc.pageCount(), 2);
    // The first page carries the headings in any case, so the check starts with the second. Each
    // page is wrapped in a document of its own, for a search over the whole would be satisfied by
    // the first page's heading.
    for (int p = 1; p < doc.pageCount(); ++p) {
        const report::ReportDocument page{doc.title, doc.fonts, {doc.pages[size_t(p)]}};
        EXPECT_TRUE(find(page, QStringLiteral("Товар:"))) << "page " << p + 1;
        EXPECT_TRUE(find(page, QStringLiteral("Количество"))) << "page " << p + 1;
    }
    EXPECT_EQ(findAll(doc, QStringLiteral("Всего возвращено:")).size(), 1u);
    const Coord sumX = mm(10 + 26 + 32 + 30 + 32), sumEnd = sumX + mm(38);
    // Сахар-песок of ООО «Вега» is the last group in the sort order. Its total is 258.10 from the
    // seeded lines plus 98764.80 from the eighty, 99022.90, though the group is spread over pages.
    EXPECT_EQ(valuesAfter(doc, QStringLiteral("Итого по товару:"), sumX, sumEnd).last(), money(222.5 + 35.6 + 80 * 1234.56));
}

TEST(ReturnsReportKinds, NamesAndKindsGoBothWays)
{
    for (ReturnsReport r : {ReturnsReport::FromCustomers, ReturnsReport::ToSuppliers})
        EXPECT_EQ(returnsReportOfKind(returnsReportKind(r)), r);
    EXPECT_EQ(returnsReportKind(ReturnsReport::FromCustomers), QStringLiteral("Возвраты от покупателей"));
    EXPECT_EQ(returnsReportKind(ReturnsReport::ToSuppliers), QStringLiteral("Возвраты поставщикам"));
    // A name that belongs to neither report gives an empty result instead of falling back to one
    // of the two.
    EXPECT_FALSE(returnsReportOfKind(QStringLiteral("Расход по товару")));
}

} // namespace
} // namespace varnok::testing
