#include "PrintCommand.h"

#include "CheckFaktForm.h"
#include "Dat_mod1.h"
#include "Database.h"
#include "KassaRepForm.h"
#include "NakladForm.h"
#include "OrderForm.h"
#include "PrintMod.h"
#include "PrihodKassaForm.h"
#include "RashodKassaForm.h"
#include "ReportTable.h"
#include "Schema.h"

#include <QDate>
#include <QApplication>
#include <QGuiApplication>

namespace varnok::cli {

namespace {

struct Request {
    QString form;
    QString doc, date, pdf, txt, xlsx, csv;
};

int usage(Output &io, const QString &why)
{
    io.err << why << '\n'
           << "Использование: varnok-cli print invoice|waybill|order --doc ID_SALE [--pdf FILE] [--txt FILE]\n"
           << "               varnok-cli print cash --date ДД.ММ.ГГГГ [--pdf FILE] [--txt FILE]\n"
           << "               с любым из них также [--xlsx FILE] [--csv FILE]\n";
    return 2;
}

bool parse(const QStringList &args, Request &r, QString *why)
{
    if (args.isEmpty()) {
        *why = QStringLiteral("Не указан документ для печати.");
        return false;
    }
    r.form = args.front();
    for (qsizetype i = 1; i < args.size(); i += 2) {
        const QString &opt = args[i];
        if (i + 1 >= args.size()) {
            *why = QStringLiteral("Нет значения у параметра %1.").arg(opt);
            return false;
        }
        const QString &v = args[i + 1];
        if (opt == QLatin1String("--doc"))
            r.doc = v;
        else if (opt == QLatin1String("--date"))
            r.date = v;
        else if (opt == QLatin1String("--pdf"))
            r.pdf = v;
        else if (opt == QLatin1String("--txt"))
            r.txt = v;
        else if (opt == QLatin1String("--xlsx"))
            r.xlsx = v;
        else if (opt == QLatin1String("--csv"))
            r.csv = v;
        else {
            *why = QStringLiteral("Неизвестный параметр: %1").arg(opt);
            return false;
        }
    }
    if (r.pdf.isEmpty() && r.txt.isEmpty() && r.xlsx.isEmpty() && r.csv.isEmpty()) {
        *why = QStringLiteral("Укажите --pdf FILE и/или --txt FILE (или --xlsx, --csv).");
        return false;
    }
    return true;
}

// The spreadsheets come from the form's rows: its window's job over the same open queries.
bool writeSheets(const Request &r, const report::ReportJob &job, QString *why)
{
    for (auto [file, kind] : {std::pair{r.xlsx, report::SpreadsheetKind::Xlsx}, std::pair{r.csv, report::SpreadsheetKind::Csv}})
        if (!file.isEmpty() && !report::saveSpreadsheet(job, file, kind, why))
            return false;
    return true;
}

template <class Window> bool salesSheets(const Request &r, TDataModule2 &dm, QString *why)
{
    DataModule2 = &dm;
    Window w;
    const bool ok = writeSheets(r, w.job(), why);
    DataModule2 = nullptr;
    return ok;
}

// The three sales forms read ReportQry opened on the document, as the main window opens it.
bool salesPages(const Request &r, Database &db, report::ReportDocument *doc, QString *why, bool *written)
{
    using Pages = report::ReportDocument (*)(TDataModule2 &);
    Pages pages = r.form == QLatin1String("invoice") ? checkFaktPages
                  : r.form == QLatin1String("waybill") ? nakladPages
                  : r.form == QLatin1String("order")   ? orderPages
                                                       : nullptr;
    if (!pages) {
        *why = QStringLiteral("Неизвестный документ: %1").arg(r.form);
        return false;
    }
    bool ok = false;
    const qint64 id = r.doc.toLongLong(&ok);
    if (!ok || !r.date.isEmpty()) {
        *why = QStringLiteral("Для %1 укажите --doc ID_SALE (целое число).").arg(r.form);
        return false;
    }
    TDataModule2 dm(db);
    dm.ReportQry->close();
    dm.ReportQry->setParam(QStringLiteral("ID_SALE"), id);
    dm.ReportQry->open();
    *doc = pages(dm);
    if (r.xlsx.isEmpty() && r.csv.isEmpty())
        return true;
    *written = pages == checkFaktPages ? salesSheets<TCheckFaktForm>(r, dm, why)
               : pages == nakladPages  ? salesSheets<TNakladForm>(r, dm, why)
                                       : salesSheets<TOrderForm>(r, dm, why);
    return true;
}

// The cash book page of every cash day of the date, with the queries closed and opened in the
// order the cash tab's print button keeps.
bool cashPages(const Request &r, Database &db, report::ReportDocument *doc, QString *why, bool *written)
{
    const QDate date = QDate::fromString(r.date, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid() || !r.doc.isEmpty()) {
        *why = QStringLiteral("Для cash укажите --date ДД.ММ.ГГГГ.");
        return false;
    }
    TDataModule3 dm(db);
    dm.RepPrihQry->close();
    dm.RepRashQry->close();
    dm.RepPrihQry->setParam(QStringLiteral("DATE_KASSA"), date);
    dm.RepRashQry->setParam(QStringLiteral("DATE_KASSA"), date);
    dm.RepPrihQry->open();
    dm.RepRashQry->open();
    *doc = kassaPages(dm);
    if (r.xlsx.isEmpty() && r.csv.isEmpty())
        return true;
    DataModule3 = &dm;
    TPrihodKassaForm prihod;
    TRashodKassaForm rashod;
    TKassaRepForm kassa;
    PrihodKassaForm = &prihod;
    RashodKassaForm = &rashod;
    *written = writeSheets(r, kassa.job(), why);
    PrihodKassaForm = nullptr;
    RashodKassaForm = nullptr;
    DataModule3 = nullptr;
    return true;
}

} // namespace

int printCommand(const QStringList &args, Output &io)
{
    Request r;
    QString why;
    if (!parse(args, r, &why))
        return usage(io, why);
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        io.err << "Для печати нужен QGuiApplication.\n";
        return 1;
    }
    Database db;
    db.setSchema(&schema());
    db.open();
    // The spreadsheets are written through the forms' windows, which are widgets.
    if ((!r.xlsx.isEmpty() || !r.csv.isEmpty()) && !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        io.err << "Для --xlsx и --csv нужен QApplication.\n";
        return 1;
    }
    report::ReportDocument doc;
    bool written = true;
    const bool ok = r.form == QLatin1String("cash") ? cashPages(r, db, &doc, &why, &written)
                                                    : salesPages(r, db, &doc, &why, &written);
    if (!ok)
        return usage(io, why);
    if (!written) {
        io.err << why << '\n';
        return 1;
    }
    for (auto [file, kind] : {std::pair{r.pdf, ReportFileKind::Pdf}, std::pair{r.txt, ReportFileKind::Text}}) {
        if (file.isEmpty())
            continue;
        if (!saveReportDocument(doc, file, kind, &why)) {
            io.err << why << '\n';
            return 1;
        }
    }
    io.out << "Страниц: " << doc.pageCount() << '\n';
    return 0;
}

} // namespace varnok::cli
