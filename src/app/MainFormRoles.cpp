// The main window as the login's role leaves it: what the server would refuse is hidden or
// disabled before the user reaches for it.
#include "MainForm.h"

#include "Database.h"
#include "Roles.h"
#include "Table.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <functional>
#include <iterator>
#if __has_include("StockDocuments.h")
#include "StockDocuments.h"
#define VARNOK_STOCK_KINDS 1
#endif

namespace varnok {

namespace {

// What a report needs to be read, by the kind the menu gives it.
bool reportAllowed(const Privileges &p, const QString &kind)
{
    const auto starts = [&](const char *head) { return kind.startsWith(QString::fromUtf8(head)); };
    const bool purchasePrices = p.canReadColumn(QStringLiteral("TOVAR"), QStringLiteral("PRICE_PRIH"));
    if (starts("Валовая прибыль") || starts("Остатки с оценкой") || starts("Движение товара") || starts("Остатки на дату"))
        return purchasePrices && p.canReadColumn(QStringLiteral("DVIG_TOV"), QStringLiteral("PRICE"));
    if (starts("Закупочные цены") || starts("Обе цены"))
        return purchasePrices;
    if (starts("Сводная ведомость") || starts("Карточка товара"))
        return p.canWrite(QStringLiteral("SVOD")) && p.canRead(QStringLiteral("TOV_PRIH"));
    if (starts("Приход"))
        return p.canRead(QStringLiteral("TOV_PRIH"));
    if (starts("Расход"))
        return p.canRead(QStringLiteral("TOV_SALE"));
    if (starts("Возвраты от покупателей"))
        return p.canRead(QStringLiteral("TOV_VOZP")) && p.canRead(QStringLiteral("CLIENT"));
    if (starts("Возвраты поставщикам"))
        return p.canRead(QStringLiteral("TOV_VOZV")) && p.canRead(QStringLiteral("POSTAVS"));
    if (starts("Финансы"))
        return p.canWrite(QStringLiteral("FINANCE")) && p.canRead(QStringLiteral("PRIH_MON"));
    return p.canRead(QStringLiteral("TOVAR"));
}

} // namespace

void TMainForm::applyPrivileges(const Privileges &p, Database &db)
{
    if (p.all())
        return;
    // The pages by the table each is about.
    const char *const pageTables[] = {"SKLAD", "DOC_SALE", "DOC_PRIH", "KASSA", "PRIH_MON"};
    for (int i = 0; i < PageControl1->count() && i < int(std::size(pageTables)); ++i)
        PageControl1->setTabVisible(i, p.canRead(QString::fromLatin1(pageTables[i])));
    // Lists over what the login reads but may not write.
    for (DBGrid *g : {DBGrid1, DBGrid2, DBGrid3, DBGrid4, DBGrid5, DBGrid6, DBGrid7, DBGrid8, DBGrid9, DBGrid10, DBGrid11,
                      DBGrid12, DBGrid13, DBGrid14, DBGrid15})
        if (auto *t = qobject_cast<Table *>(g->dataset()))
            g->setWritesRefused(!p.canWrite(db.tableDef(t->tableName()).name));
    // The goods without the purchase price the login may not see.
    if (!p.canReadColumn(QStringLiteral("TOVAR"), QStringLiteral("PRICE_PRIH"))) {
        QVector<GridColumn> cols = DBGrid1->columns();
        cols.erase(std::remove_if(cols.begin(), cols.end(), [](const GridColumn &c) { return c.field == u"PRICE_PRIH"; }),
                   cols.end());
        DBGrid1->setColumns(cols);
    }
    PrihodTabButton->setEnabled(p.canRead(QStringLiteral("TOV_PRIH")));
    RashodTabButton->setEnabled(p.canRead(QStringLiteral("TOV_SALE")));
    if (!PrihodTabButton->isEnabled() && RashodTabButton->isEnabled())
        RashodTabButton->click();
    ClientsItem->setEnabled(p.canRead(QStringLiteral("CLIENT")));
    PostavItem->setEnabled(p.canRead(QStringLiteral("POSTAVS")));
    for (QAction *a : ReportItems)
        a->setEnabled(reportAllowed(p, a->data().toString()));
#ifdef VARNOK_STOCK_KINDS
    if (auto *stock = menuBar()->findChild<QMenu *>(QStringLiteral("StockMenu"))) {
        const QList<QAction *> items = stock->actions();
        const auto &kinds = stockDocKinds();
        for (int i = 0; i < items.size() && i < int(kinds.size()); ++i)
            items[i]->setEnabled(p.canRead(kinds[size_t(i)]->docTable));
    }
#endif
    // A page the login may not open is not the one shown first.
    if (!PageControl1->isTabVisible(PageControl1->currentIndex()))
        for (int i = 0; i < PageControl1->count(); ++i)
            if (PageControl1->isTabVisible(i)) {
                PageControl1->setCurrentIndex(i);
                break;
            }
}

} // namespace varnok
