/*
 * Prints one stored document or cash day to PDF, text, Excel or CSV files. The command line
 * becomes a Request, the target files are probed, and the form's name picks one of the page
 * functions. That function checks its own key, lays out the pages into a ReportDocument and writes
 * the spreadsheets itself; PDF and text are saved from the pages afterwards. A page function
 * reports through its result and two flags: false alone means bad arguments, false with absent
 * means there is nothing to print, and written turned false means a spreadsheet failed.
 */
#include "PrintCommand.h"

#include "CheckFaktForm.h"
#include "Dat_mod1.h"
#include "Database.h"
#include "ExpenseOrderForm.h"
#include "KassaRepForm.h"
#include "NakladForm.h"
#include "OrderForm.h"
#include "PrintMod.h"
#include "PrihodKassaForm.h"
#include "RashodKassaForm.h"
#include "ReturnForms.h"
#include "ReportTable.h"
#include "Schema.h"
#include "StockForms.h"
#include "UpdForm.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <memory>

namespace varnok::cli {

namespace {

// The options as typed; an empty string means the option was not given. The document code and the
// date are converted later by the page functions, since which of them is needed depends on the
// form.
struct Request {
    QString form;
    QString doc, date, pdf, txt, xlsx, csv, status;
};

void help(QTextStream &s)
{
    s << "Использование: varnok-cli print invoice|waybill|order --doc ID_SALE [--pdf FILE] [--txt FILE]\n"
      << "               varnok-cli print upd --doc ID_SALE [--status 1|2] [--pdf FILE] [--txt FILE]\n"
      << "               varnok-cli print cash --date ДД.ММ.ГГГГ [--pdf FILE] [--txt FILE]\n"
      << "               varnok-cli print expense-order --doc ID_ISHOD_KASSA [--pdf FILE] [--txt FILE]\n"
      << "               varnok-cli print count-sheet|count-blank|variance|write-off|transfer --doc N\n"
      << "                          [--pdf FILE] [--txt FILE]\n"
      << "               varnok-cli print return-in --doc ID_VOZP | return-out --doc ID_VOZV [--pdf FILE] [--txt FILE]\n"
      << "               с любым из них также [--xlsx FILE] [--csv FILE]\n"
      << "invoice — счёт-фактура, waybill — накладная, order — приходный кассовый ордер\n"
      << "документа продажи ID_SALE; upd — универсальный передаточный документ (статус 1 —\n"
      << "счет-фактура и передаточный документ, 2 — только передаточный; по умолчанию 1);\n"
      << "cash — страница кассовой книги за день;\n"
      << "expense-order — расходный кассовый ордер записи расхода кассы ID_ISHOD_KASSA;\n"
      << "return-in — накладная на возврат от покупателя ID_VOZP, return-out — на возврат поставщику ID_VOZV.\n"
      << "Складские документы (N — код документа): count-sheet — инвентаризационная опись (ИНВ-3),\n"
      << "count-blank — она же без учётных количеств, для пересчёта; variance — сличительная\n"
      << "ведомость (ИНВ-19); write-off — акт о списании (ТОРГ-16); transfer — накладная на\n"
      << "внутреннее перемещение (ТОРГ-13).\n"
      << "Код выхода: 0 — файлы записаны, 1 — файл не записан,\n"
      << "            2 — неверные параметры или нет такого документа, записи либо кассового дня.\n";
}

// Returns the exit code for bad arguments, so that a caller can return the call itself.
int usage(Output &io, const QString &why)
{
    io.err << why << '\n';
    help(io.err);
    return 2;
}

// Every file is tried for writing before anything is laid out, so that a bad path costs no
// work, leaves none of the other files behind and is told in our words rather than by Qt's
// painter. A file that was not there is not left there.
bool canWrite(const QString &name, QString *why)
{
    QFile f(name);
    const bool existed = f.exists();
    // ReadWrite creates a missing file but does not truncate an existing one, so the probe leaves
    // old contents as they were. WriteOnly would empty the file even if printing then failed.
    if (!f.open(QIODevice::ReadWrite)) {
        // Qt's own reason would be in English; these are the cases a user can act on.
        const QFileInfo info(name);
        // The order matters: a folder is named first, then a missing parent folder, and lack of
        // rights is what remains when neither applies.
        const QString reason = info.isDir()                  ? QStringLiteral("это папка")
                               : !info.absoluteDir().exists() ? QStringLiteral("нет папки «%1»").arg(info.absolutePath())
                                                              : QStringLiteral("нет прав на запись");
        *why = QStringLiteral("Не удалось записать файл «%1»: %2.").arg(name, reason);
        return false;
    }
    f.close();
    // Only a file the probe itself created is removed.
    if (!existed)
        f.remove();
    return true;
}

// Reads the form's name and then option and value pairs. The name itself is not checked here: an
// unknown one passes through and is refused at the end of the choice, in salesPages. A repeated
// option keeps its last value.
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
        else if (opt == QLatin1String("--status"))
            r.status = v;
        else {
            *why = QStringLiteral("Неизвестный параметр: %1").arg(opt);
            return false;
        }
    }
    // An empty status means the default and is accepted for every form; a given one must be 1 or 2
    // and is accepted only with upd.
    if (!r.status.isEmpty() && (r.form != QLatin1String("upd") || (r.status != QLatin1String("1") && r.status != QLatin1String("2")))) {
        *why = r.form == QLatin1String("upd") ? QStringLiteral("Статус УПД — 1 или 2, а не «%1».").arg(r.status)
                                              : QStringLiteral("Параметр --status бывает только у upd.");
        return false;
    }
    // With no file named there would be nowhere to put the pages, so this is refused before the
    // database is opened.
    if (r.pdf.isEmpty() && r.txt.isEmpty() && r.xlsx.isEmpty() && r.csv.isEmpty()) {
        *why = QStringLiteral("Укажите --pdf FILE и/или --txt FILE (или --xlsx, --csv).");
        return false;
    }
    return true;
}

// The spreadsheets come from the form's rows: its window's job over the same open queries.
bool writeSheets(const Request &r, const report::ReportJob &job, QString *why)
{
    // Excel goes first, and a failure stops the loop: the CSV is then not tried, while an Excel
    // file already written stays.
    for (auto [file, kind] : {std::pair{r.xlsx, report::SpreadsheetKind::Xlsx}, std::pair{r.csv, report::SpreadsheetKind::Csv}})
        if (!file.isEmpty() && !report::saveSpreadsheet(job, file, kind, why))
            return false;
    return true;
}

// Writes the sheets of a sales form through its window class. The global DataModule2 is set before
// the window is built and stays set until the job has been written. It is cleared because dm
// belongs to the caller and will not outlive it. The window itself is destroyed after the
// clearing, so its destructor must not use DataModule2.
template <class Window> bool salesSheets(const Request &r, TDataModule2 &dm, QString *why)
{
    DataModule2 = &dm;
    Window w;
    const bool ok = writeSheets(r, w.job(), why);
    DataModule2 = nullptr;
    return ok;
}

// The three sales forms read ReportQry opened on the document, as the main window opens it.
bool salesPages(const Request &r, Database &db, report::ReportDocument *doc, QString *why, bool *written, bool *absent)
{
    using Pages = report::ReportDocument (*)(TDataModule2 &);
    const bool upd = r.form == QLatin1String("upd");
    Pages pages = upd ? checkFaktPages // a stand-in: the УПД reads its own query below
                  : r.form == QLatin1String("invoice") ? checkFaktPages
                  : r.form == QLatin1String("waybill") ? nakladPages
                  : r.form == QLatin1String("order")   ? orderPages
                                                       : nullptr;
    // Forms not recognised by printCommand arrive here, so this is where an unknown name is
    // reported.
    if (!pages) {
        *why = QStringLiteral("Неизвестный документ: %1").arg(r.form);
        return false;
    }
    bool ok = false;
    const qint64 id = r.doc.toLongLong(&ok);
    // A missing --doc fails here as well, since an empty string does not convert to a number. A
    // --date is refused rather than ignored.
    if (!ok || !r.date.isEmpty()) {
        *why = QStringLiteral("Для %1 укажите --doc ID_SALE (целое число).").arg(r.form);
        return false;
    }
    {
        // Looks for the document first, so that a wrong code is told as such instead of giving
        // pages without data. The block ends the statement's life before the form's queries are
        // opened.
        auto st = db.prepare(QStringLiteral("SELECT 1 FROM DOC_SALE WHERE ID_SALE = ?"));
        st.bind(1, id);
        if (!st.step()) {
            *why = QStringLiteral("Нет документа продажи с кодом %1 (ID_SALE).").arg(id);
            *absent = true;
            return false;
        }
    }
    TDataModule2 dm(db);
    if (upd) {
        // This function owns the query; the window below only gets a pointer to it and is
        // destroyed first, at the end of its inner block.
        std::unique_ptr<Query> q(makeUpdQuery(db));
        q->setParam(QStringLiteral("ID_SALE"), id);
        q->open();
        // Only an empty string, 1 or 2 can come from parse, so the default of 1 covers the first
        // two.
        const int status = r.status == QLatin1String("2") ? 2 : 1;
        *doc = updPages(*q, status);
        if (!r.xlsx.isEmpty() || !r.csv.isEmpty()) {
            TUpdForm w(status);
            w.setQuery(q.get());
            *written = writeSheets(r, w.job(), why);
        }
        return true;
    }
    // The query is closed before its parameter changes, and opened again so that it reads the rows
    // of this document.
    dm.ReportQry->close();
    dm.ReportQry->setParam(QStringLiteral("ID_SALE"), id);
    dm.ReportQry->open();
    *doc = pages(dm);
    // Without a spreadsheet no window is built, and written keeps the true set by the caller.
    // Since upd has already returned, the function in pages is enough to tell the three remaining
    // windows apart.
    if (r.xlsx.isEmpty() && r.csv.isEmpty())
        return true;
    *written = pages == checkFaktPages ? salesSheets<TCheckFaktForm>(r, dm, why)
               : pages == nakladPages  ? salesSheets<TNakladForm>(r, dm, why)
                                       : salesSheets<TOrderForm>(r, dm, why);
    return true;
}

// A warehouse document's form, read from the document as stored.
bool stockPages(const Request &r, const StockFormInfo &form, Database &db, report::ReportDocument *doc, QString *why,
                bool *written, bool *absent)
{
    bool ok = false;
    const qint64 id = r.doc.toLongLong(&ok);
    if (!ok || !r.date.isEmpty()) {
        *why = QStringLiteral("Для %1 укажите --doc N — код документа (целое число).").arg(r.form);
        return false;
    }
    // A DataError from this check becomes the user's message and counts as an absent document,
    // giving code 2 without the usage text. Other exceptions are not caught here, nor is an error
    // from the layout that follows.
    try {
        checkStockFormPrintable(db, form.form, id);
    } catch (const DataError &e) {
        *why = e.message();
        *absent = true;
        return false;
    }
    *doc = stockFormPages(db, form.form, id);
    // The pages above need no window; it is built only when a spreadsheet was asked for.
    if (!r.xlsx.isEmpty() || !r.csv.isEmpty()) {
        TStockForm w(db, form.form, id);
        *written = writeSheets(r, w.job(), why);
    }
    return true;
}

// The cash book page of every cash day of the date, with the queries closed and opened in the
// order the cash tab's print button keeps.
bool cashPages(const Request &r, Database &db, report::ReportDocument *doc, QString *why, bool *written, bool *absent)
{
    const QDate date = QDate::fromString(r.date, QStringLiteral("dd.MM.yyyy"));
    // The cash page is chosen by day, so a --doc given with it is refused rather than ignored.
    if (!date.isValid() || !r.doc.isEmpty()) {
        *why = QStringLiteral("Для cash укажите --date ДД.ММ.ГГГГ.");
        return false;
    }
    {
        // Looks for the cash day itself, not its entries, so a day without any entries is still
        // printed.
        auto st = db.prepare(QStringLiteral("SELECT 1 FROM KASSA WHERE DATE_KASSA = ?"));
        st.bind(1, date);
        if (!st.step()) {
            *why = QStringLiteral("Нет кассового дня %1 в кассовой книге.").arg(date.toString(QStringLiteral("dd.MM.yyyy")));
            *absent = true;
            return false;
        }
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
    // The three globals point at locals of this function. DataModule3 is set before the windows
    // are built, and the two entry windows are made known before the book's job is asked for. All
    // three are cleared before the locals go, so none is left pointing at a destroyed object.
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

// The expense cash order of one money-out entry of the cash book.
bool expenseOrderPages(const Request &r, Database &db, report::ReportDocument *doc, QString *why, bool *written,
                       bool *absent)
{
    bool ok = false;
    const qint64 id = r.doc.toLongLong(&ok);
    if (!ok || !r.date.isEmpty()) {
        *why = QStringLiteral("Для %1 укажите --doc ID_ISHOD_KASSA (целое число).").arg(r.form);
        return false;
    }
    // The query must outlive the reader's use of it, and the reader the job's: the same job is
    // used twice below, first for the pages and then for the spreadsheets.
    std::unique_ptr<Query> q(makeExpenseOrderQuery(db));
    q->setParam(QStringLiteral("ID_ISHOD_KASSA"), id);
    q->open();
    // An entry without its cash day is no entry of the book either.
    if (q->isEmpty()) {
        *why = QStringLiteral("Нет записи расхода кассы с кодом %1 (ID_ISHOD_KASSA).").arg(id);
        *absent = true;
        return false;
    }
    const report::Report form = expenseOrderReport();
    ExpenseOrderReader reader;
    reader.setQuery(q.get());
    const report::ReportJob job = expenseOrderJob(form, &reader);
    *doc = layoutJob(job);
    *written = writeSheets(r, job, why);
    return true;
}

// The waybill of a return document, from a customer or to a supplier.
bool returnPages(const Request &r, Database &db, report::ReportDocument *doc, QString *why, bool *written, bool *absent)
{
    // Anything but "return-in" counts as a return to the supplier; this holds because printCommand
    // sends only the two return forms here.
    const ReturnKind kind = r.form == QLatin1String("return-in") ? ReturnKind::FromCustomer : ReturnKind::ToSupplier;
    const QString key = returnKey(kind);
    bool ok = false;
    const qint64 id = r.doc.toLongLong(&ok);
    if (!ok || !r.date.isEmpty()) {
        *why = QStringLiteral("Для %1 укажите --doc %2 (целое число).").arg(r.form, key);
        return false;
    }
    const bool customer = kind == ReturnKind::FromCustomer;
    {
        // The table and key names are put into the text because SQL parameters can stand only for
        // values; both come from the code, and the user's number is bound.
        auto st = db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                                 .arg(customer ? QStringLiteral("DOC_VOZP") : QStringLiteral("DOC_VOZV"), key));
        st.bind(1, id);
        if (!st.step()) {
            *why = QStringLiteral("Нет документа «%1» с кодом %2 (%3).")
                       .arg(customer ? QStringLiteral("Возврат от покупателя") : QStringLiteral("Возврат поставщику"))
                       .arg(id)
                       .arg(key);
            *absent = true;
            return false;
        }
    }
    // A second check, for a document that exists but that checkReturnPrintable refuses with a
    // DataError. It ends as an absent one does, with the error's own message and code 2.
    try {
        checkReturnPrintable(db, kind, id);
    } catch (const DataError &e) {
        *why = e.message();
        *absent = true;
        return false;
    }
    std::unique_ptr<Query> q(makeReturnQuery(db, kind));
    q->setParam(key, id);
    q->open();
    const report::Report form = returnReport(kind);
    ReturnReader reader(kind);
    reader.setQuery(q.get());
    const report::ReportJob job = returnJob(kind, form, &reader);
    *doc = layoutJob(job);
    *written = writeSheets(r, job, why);
    return true;
}

} // namespace

// Returns 0 when the files are written, 1 when a file or the application object prevents it, and 2
// for bad arguments or nothing to print.
int printCommand(const QStringList &args, Output &io)
{
    // Help that was asked for goes to the normal output with code 0, while the same text after a
    // mistake goes to the error stream with code 2. It is recognised only as the first argument.
    if (!args.isEmpty() && (args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h"))) {
        help(io.out);
        return 0;
    }
    Request r;
    QString why;
    if (!parse(args, r, &why))
        return usage(io, why);
    // Qt's fonts and painting need a QGuiApplication. The cast also gives null when there is no
    // application object at all.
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
    for (const QString &file : {r.pdf, r.txt, r.xlsx, r.csv})
        if (!file.isEmpty() && !canWrite(file, &why)) {
            io.err << why << '\n';
            return 1;
        }
    report::ReportDocument doc;
    // The starting values matter: the page functions may leave written untouched when no
    // spreadsheet is asked for, and set absent only together with a false result.
    bool written = true, absent = false;
    const StockFormInfo *stock = stockFormByName(r.form);
    // salesPages must stay last, because it takes whatever the other tests did not match and
    // refuses unknown names.
    const bool ok = r.form == QLatin1String("cash")            ? cashPages(r, db, &doc, &why, &written, &absent)
                    : r.form == QLatin1String("expense-order") ? expenseOrderPages(r, db, &doc, &why, &written, &absent)
                    : stock                                    ? stockPages(r, *stock, db, &doc, &why, &written, &absent)
                    : r.form == QLatin1String("return-in") || r.form == QLatin1String("return-out")
                        ? returnPages(r, db, &doc, &why, &written, &absent)
                                                               : salesPages(r, db, &doc, &why, &written, &absent);
    // Nothing to print is the caller's mistake, as a bad argument is, but needs no usage text.
    if (absent) {
        io.err << why << '\n';
        return 2;
    }
    // Tested after absent, since that case also returns false and would otherwise bring up the
    // usage text.
    if (!ok)
        return usage(io, why);
    // A failed spreadsheet ends the command here, before any PDF or text file is written.
    if (!written) {
        io.err << why << '\n';
        return 1;
    }
    // PDF first, then text; if the second fails, the files already written stay.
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
