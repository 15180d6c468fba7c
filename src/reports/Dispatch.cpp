/*
 * Turns the name of a report kind and a period into prepared data and a previewed window.
 * runReport() tries the families of kinds in turn, and the first that knows the name runs its
 * statements, opens its query and only then previews, because the report reads the datasets as
 * they were left. Windows are reached by name through reportWindow(), which asks an installed
 * lookup or else wraps the program's own window in a ReportTarget. The data modules, the lookup
 * and the sheetsOnly flag are shared by all runs, so each run leaves its queries open with its own
 * period.
 */
#include "Dispatch.h"
#include "CostReports.h"
#include "ReturnReports.h"
#include "Graf_mod.h"
#include "LedgerReports.h"
#include "PrintMod.h"
#include "Res_mod.h"
#include "SelPrintForm.h"

#include <QDateEdit>
#include <QLocale>
#include <memory>

// The report windows that exist so far; the others are still stand-ins and preview nothing.
#if __has_include("SumRep.h")
#include "SumRep.h"
#endif
#if __has_include("KartRepForm.h")
#include "KartRepForm.h"
#endif
#if __has_include("ZakPriceListForm.h")
#include "ZakPriceListForm.h"
#endif
#if __has_include("ProdPriceListForm.h")
#include "ProdPriceListForm.h"
#endif
#if __has_include("AllListForm.h")
#include "AllListForm.h"
#endif
#if __has_include("MoneyRepForm.h")
#include "MoneyRepForm.h"
#endif
#if __has_include("TovPrihodForm.h")
#include "TovPrihodForm.h"
#endif
#if __has_include("TovRashodForm.h")
#include "TovRashodForm.h"
#endif
#if __has_include("PostavRepForm.h")
#include "PostavRepForm.h"
#endif
#if __has_include("DataPostRepForm.h")
#include "DataPostRepForm.h"
#endif
#if __has_include("PostavshikTovForm.h")
#include "PostavshikTovForm.h"
#endif
#if __has_include("ClientRepForm.h")
#include "ClientRepForm.h"
#endif
#if __has_include("DataClientRepForm.h")
#include "DataClientRepForm.h"
#endif
#if __has_include("ClientTovForm.h")
#include "ClientTovForm.h"
#endif

namespace varnok::dispatch {

namespace {

// A report window of the program through the calls its class offers.
template <class T> class ProgramWindow : public ReportTarget {
public:
    // The pointer must not be null, as the calls below use it unchecked; target() sees to that.
    explicit ProgramWindow(T *w) : w_(w) {}
    void setPeriodText(const QString &text) override
    {
        // The test depends on T, so it is settled for each window class at compile time. A class
        // without this call still compiles, and the text is then dropped.
        if constexpr (requires { w_->setPeriodText(text); })
            w_->setPeriodText(text);
    }
    void setGrandTotals(const QString &prihRub, const QString &prihUsd, const QString &rashRub,
                        const QString &rashUsd) override
    {
        if constexpr (requires { w_->setGrandTotals(prihRub, prihUsd, rashRub, rashUsd); })
            w_->setGrandTotals(prihRub, prihUsd, rashRub, rashUsd);
    }
    void preview() override
    {
        // T need not derive from ReportWindow as far as the compiler knows: the object is taken as
        // a QObject and asked at run time. One that is no ReportWindow previews nothing.
        if (auto *r = dynamic_cast<ReportWindow *>(static_cast<QObject *>(w_)))
            r->preview();
    }

private:
    // Not owned: deleting the wrapper leaves the window alone.
    T *w_;
};

// Each window class has its own static wrapper here, so wrappers of different classes live side by
// side. The caller does not own the result, and the next call for the same class destroys it, so
// it should be fetched again for each run rather than kept.
template <class T> ReportTarget *target(T *w)
{
    if (!w)
        return nullptr;
    static std::unique_ptr<ProgramWindow<T>> held;
    held = std::make_unique<ProgramWindow<T>>(w); // the window may have been created anew
    return held.get();
}

// A branch exists only when the window's header was found at build time. Without it the name falls
// through to the null at the end, which callers treat as a window that previews nothing.
ReportTarget *programWindow(const QString &name)
{
#if __has_include("SumRep.h")
    if (name == QLatin1String("SumRep"))
        return target(SumRep);
#endif
#if __has_include("KartRepForm.h")
    if (name == QLatin1String("KartRepForm"))
        return target(KartRepForm);
#endif
#if __has_include("ZakPriceListForm.h")
    if (name == QLatin1String("ZakPriceListForm"))
        return target(ZakPriceListForm);
#endif
#if __has_include("ProdPriceListForm.h")
    if (name == QLatin1String("ProdPriceListForm"))
        return target(ProdPriceListForm);
#endif
#if __has_include("AllListForm.h")
    if (name == QLatin1String("AllListForm"))
        return target(AllListForm);
#endif
#if __has_include("MoneyRepForm.h")
    if (name == QLatin1String("MoneyRepForm"))
        return target(MoneyRepForm);
#endif
#if __has_include("TovPrihodForm.h")
    if (name == QLatin1String("TovPrihodForm"))
        return target(TovPrihodForm);
#endif
#if __has_include("TovRashodForm.h")
    if (name == QLatin1String("TovRashodForm"))
        return target(TovRashodForm);
#endif
#if __has_include("PostavRepForm.h")
    if (name == QLatin1String("PostavRepForm"))
        return target(PostavRepForm);
#endif
#if __has_include("DataPostRepForm.h")
    if (name == QLatin1String("DataPostRepForm"))
        return target(DataPostRepForm);
#endif
#if __has_include("PostavshikTovForm.h")
    if (name == QLatin1String("PostavshikTovForm"))
        return target(PostavshikTovForm);
#endif
#if __has_include("ClientRepForm.h")
    if (name == QLatin1String("ClientRepForm"))
        return target(ClientRepForm);
#endif
#if __has_include("DataClientRepForm.h")
    if (name == QLatin1String("DataClientRepForm"))
        return target(DataClientRepForm);
#endif
#if __has_include("ClientTovForm.h")
    if (name == QLatin1String("ClientTovForm"))
        return target(ClientTovForm);
#endif
    (void)name;
    return nullptr;
}

// Being local to the function, the lookup is constructed at first use, whatever the order in which
// other files' statics are set up. While it is empty, the program's own windows are used.
ReportWindowLookup &lookupInUse()
{
    static ReportWindowLookup l;
    return l;
}

// The query is stored as a pointer to a member, not as the query itself, so the table can be built
// before DataModule4 exists; the member is read when a report runs.
struct MovementReport {
    const char *kind;
    Query *TDataModule4::*query;
    const char *window;
};

// The kinds must match reportKinds() letter for letter, and the window names those compared in
// programWindow(), since both are found by plain string comparison.
const MovementReport movementReports[] = {
    {"Приход по товару", &TDataModule4::TovarPrihodQry, "TovPrihodForm"},
    {"Расход по товару", &TDataModule4::TovarRashodQry, "TovRashodForm"},
    {"Приход по поставщику и дате", &TDataModule4::ClientPrihodQry, "PostavRepForm"},
    {"Приход по дате и поставщику", &TDataModule4::DataPostQry, "DataPostRepForm"},
    {"Приход по поставщику и товару", &TDataModule4::PostavTovQry, "PostavshikTovForm"},
    {"Расход по клиенту и дате", &TDataModule4::ClientRashodQry, "ClientRepForm"},
    {"Расход по дате и клиенту", &TDataModule4::DataClientQry, "DataClientRepForm"},
    {"Расход по клиенту и товару", &TDataModule4::ClientTovQry, "ClientTovForm"},
};

// Null means that the kind belongs to another family, and runReport() goes on to its next test.
const char *svodWindow(const QString &kind)
{
    if (kind == u"Сводная ведомость")
        return "SumRep";
    if (kind == u"Карточка товара")
        return "KartRepForm";
    return nullptr;
}

// The three price kinds share one query, PriceListQry, and differ only in the window that prints
// it.
const char *priceWindow(const QString &kind)
{
    if (kind == u"Закупочные цены")
        return "ZakPriceListForm";
    if (kind == u"Продажные цены")
        return "ProdPriceListForm";
    if (kind == u"Обе цены")
        return "AllListForm";
    return nullptr;
}

// A sum as plain text: shortest decimal form, the system's separator, no grouping; empty
// when there is no sum.
QString plainNumber(const QVariant &v)
{
    // No sum and a sum of zero stay apart: null gives an empty text, 0 gives "0". A sum of
    // 1234567.50 becomes "1234567.5", or "1234567,5" where the locale has a comma.
    if (v.isNull() || !v.isValid())
        return {};
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(v.toDouble(), 'f', QLocale::FloatingPointShortest);
}

// A query without rows gives an invalid value, which plainNumber() prints as empty, just like a
// null field.
QVariant firstValue(Query *q, const char *field)
{
    return q->isEmpty() ? QVariant() : q->fieldByName(QString::fromLatin1(field)).value();
}

} // namespace

// These strings are also the keys runReport() compares with, so changing one here means changing
// it where it is matched too.
const QStringList &reportKinds()
{
    static const QStringList kinds = {
        QStringLiteral("Сводная ведомость"),
        QStringLiteral("Карточка товара"),
        QStringLiteral("Закупочные цены"),
        QStringLiteral("Продажные цены"),
        QStringLiteral("Обе цены"),
        QStringLiteral("Финансы"),
        QStringLiteral("Приход по товару"),
        QStringLiteral("Приход по поставщику и товару"),
        QStringLiteral("Приход по поставщику и дате"),
        QStringLiteral("Приход по дате и поставщику"),
        QStringLiteral("Расход по товару"),
        QStringLiteral("Расход по клиенту и товару"),
        QStringLiteral("Расход по клиенту и дате"),
        QStringLiteral("Расход по дате и клиенту"),
        QStringLiteral("Валовая прибыль"),
        QStringLiteral("Валовая прибыль по клиентам"),
        QStringLiteral("Остатки с оценкой на дату"),
        QStringLiteral("Движение товара"),
        QStringLiteral("Остатки на дату"),
        QStringLiteral("Возвраты от покупателей"),
        QStringLiteral("Возвраты поставщикам"),
    };
    return kinds;
}

namespace {
// Handed to the queries when a report prepares them, so a change does not touch a result that is
// already open. It stays in force for later runs until it is switched back.
bool sheetsOnly = false;
} // namespace

void setSheetsOnly(bool on) { sheetsOnly = on; }

// True says that the kind was recognised, not that a window appeared: a null window is passed over
// quietly after the data has been prepared. The movement reports come last, so their answer is the
// final one.
bool runReport(const QString &kind, const QDate &start, const QDate &end)
{
    if (const char *name = svodWindow(kind)) {
        rebuildSvod(start, end);
        previewWithPeriod(reportWindow(QString::fromLatin1(name)), periodText(start, end, Separator::OneBlank));
        return true;
    }
    if (const char *name = priceWindow(kind)) {
        // The period is not bound to this query; for price lists it only goes into the heading.
        // Closing first makes the open below fetch the prices anew.
        DataModule3->PriceListQry->close();
        DataModule3->PriceListQry->setWalksOnly(sheetsOnly);
        DataModule3->PriceListQry->open();
        previewWithPeriod(reportWindow(QString::fromLatin1(name)), periodText(start, end, Separator::OneBlank));
        return true;
    }
    if (kind == u"Финансы") {
        runFinance(start, end);
        return true;
    }
    if (runCostReport(kind, start, end))
        return true;
    if (runLedgerReport(kind, start, end))
        return true;
    if (runReturnsReport(kind, start, end))
        return true;
    return runMovementReport(kind, start, end);
}

// The order matters: the clearing statement, the inserts for the period, the update, then the
// totals, and FinanceQry last, so that what is printed is read after all the statements have run.
void runFinance(const QDate &start, const QDate &end)
{
    TDataModule1 &dm = *DataModule1;
    dm.FinanceQry->close();
    dm.ClrFinQry->exec();
    execWithPeriod({dm.InsPrihMoney, dm.InsRashMoney, dm.InsPrihSumDay, dm.InsRashSumDay, dm.InsSumPrihPeriod,
                    dm.InsSumRashPeriod},
                   start, end);
    // This statement is given the end date alone, which is why it is not in the list above, where
    // both dates are bound.
    dm.UpFinance->setParam(QStringLiteral("END_PERIOD"), end);
    dm.UpFinance->exec();
    // Both totals are closed before they are opened again, so neither can show the sums of an
    // earlier run.
    dm.SumRashQry->close();
    dm.SumPrihQry->close();
    dm.SumRashQry->open();
    dm.SumPrihQry->open();
    const QString prihRub = plainNumber(firstValue(dm.SumPrihQry, "PrihRub")),
                  prihUsd = plainNumber(firstValue(dm.SumPrihQry, "PrihUSD")),
                  rashRub = plainNumber(firstValue(dm.SumRashQry, "RashRub")),
                  rashUsd = plainNumber(firstValue(dm.SumRashQry, "RashUSD"));
    ReportTarget *w = reportWindow(QStringLiteral("MoneyRepForm"));
    // The window is checked here because the labels are set directly; previewWithPeriod() makes
    // its own check. The totals must be in place before the preview starts.
    if (w)
        w->setGrandTotals(prihRub, prihUsd, rashRub, rashUsd);
    dm.FinanceQry->open();
    previewWithPeriod(w, periodText(start, end, Separator::OneBlank));
}

// With short dates written as dd.MM.yy, 1 to 31 May 2024 and TwoBlanks give "c 01.05.24  по
// 31.05.24".
QString periodText(const QDate &start, const QDate &end, Separator sep)
{
    const QLocale loc;
    return QStringLiteral("c ") + loc.toString(start, QLocale::ShortFormat) +
           (sep == Separator::OneBlank ? QStringLiteral(" по ") : QStringLiteral("  по ")) +
           loc.toString(end, QLocale::ShortFormat);
}

void resetToCurrentMonth(QDateEdit *start, QDateEdit *end)
{
    // Today is read once, so both pickers agree even if midnight passes in between. On the 17th, 1
    // - 17 moves back 16 days to the 1st; on the 1st nothing is added.
    const QDate today = QDate::currentDate();
    end->setDate(today);
    start->setDate(today.addDays(1 - today.day()));
}

// Hands back the lookup that was in use, so a caller can put it back afterwards.
ReportWindowLookup setReportWindowLookup(ReportWindowLookup lookup)
{
    return std::exchange(lookupInUse(), std::move(lookup));
}

// An installed lookup replaces the program's windows entirely: when it returns null,
// programWindow() is not tried.
ReportTarget *reportWindow(const QString &name)
{
    return lookupInUse() ? lookupInUse()(name) : programWindow(name);
}

void previewWithPeriod(ReportTarget *window, const QString &periodText)
{
    if (!window)
        return;
    // The text has to be set first, as preview() returns only once the window has been closed.
    window->setPeriodText(periodText);
    window->preview();
}

// Both dates are bound to every statement in the list, each just before it runs.
void execWithPeriod(std::initializer_list<Statement *> statements, const QDate &start, const QDate &end)
{
    for (Statement *s : statements) {
        s->setParam(QStringLiteral("START_PERIOD"), start);
        s->setParam(QStringLiteral("END_PERIOD"), end);
        s->exec();
    }
}

void reopenWithPeriod(Query *q, const QDate &start, const QDate &end)
{
    // The dates are bound while the query is closed, so the open runs with them. The query is left
    // open for the report to walk.
    q->close();
    q->setParam(QStringLiteral("START_PERIOD"), start);
    q->setParam(QStringLiteral("END_PERIOD"), end);
    q->open();
}

void rebuildSvod(const QDate &start, const QDate &end)
{
    // Clearing comes before the two inserts, or the rows of the previous period would stay among
    // the new ones. SvodQry is reopened only after both, so it sees the whole refill.
    DataModule4->ClearSvod->exec();
    execWithPeriod({DataModule4->InsPrih, DataModule4->InsRash}, start, end);
    DataModule4->SvodQry->close();
    DataModule4->SvodQry->setWalksOnly(sheetsOnly);
    DataModule4->SvodQry->open();
}

bool runMovementReport(const QString &kind, const QDate &start, const QDate &end)
{
    for (const MovementReport &r : movementReports) {
        if (kind != QString::fromUtf8(r.kind))
            continue;
        (DataModule4->*r.query)->setWalksOnly(sheetsOnly);
        reopenWithPeriod(DataModule4->*r.query, start, end);
        // The query is already open for the period here, and its window is looked up afresh for
        // every run.
        previewWithPeriod(reportWindow(QString::fromLatin1(r.window)),
                          periodText(start, end, Separator::TwoBlanks));
        return true;
    }
    return false;
}

// Before the selection window has been created, this gives an invalid QDate, which callers can
// tell by isValid().
QDate selectedStart()
{
    return SelPrintForm ? SelPrintForm->StartPeriod->date() : QDate();
}

QDate selectedEnd()
{
    return SelPrintForm ? SelPrintForm->EndPeriod->date() : QDate();
}

} // namespace varnok::dispatch
