#include "ReportCommand.h"

#include "AllListForm.h"
#include "ClientRepForm.h"
#include "ClientTovForm.h"
#include "DataClientRepForm.h"
#include "DataPostRepForm.h"
#include "Database.h"
#include "Dispatch.h"
#include "Graf_mod.h"
#include "KartRepForm.h"
#include "MoneyRepForm.h"
#include "PostavRepForm.h"
#include "PostavshikTovForm.h"
#include "PrintMod.h"
#include "ProdPriceListForm.h"
#include "ReportTable.h"
#include "Res_mod.h"
#include "Schema.h"
#include "SumRep.h"
#include "TovPrihodForm.h"
#include "TovRashodForm.h"
#include "ZakPriceListForm.h"

#include <QApplication>
#include <QDate>
#include <functional>
#include <memory>

namespace varnok::cli {

namespace {

// A report window made for one run, standing in its program-wide pointer meanwhile, so the
// dispatch finds it exactly as the program's own.
class HeldWindow {
public:
    // Held objects are deleted through a pointer to this base, so the destructor must be virtual
    // for the window to be destroyed and its pointer cleared.
    virtual ~HeldWindow() = default;
};

template <class T> class Held : public HeldWindow {
public:
    // window_ is already constructed when the pointer is set, so the window's own constructor does
    // not yet find itself there. The destructor clears the pointer before window_ goes.
    explicit Held(T *&global) : global_(global) { global_ = &window_; }
    ~Held() override { global_ = nullptr; }

private:
    T window_;
    T *&global_;
};

template <class T> std::unique_ptr<HeldWindow> hold(T *&global) { return std::make_unique<Held<T>>(global); }

// The marks a report selects by: it prints nothing when one of its tables has none ticked.
enum Selects : quint8 { Goods = 1, Clients = 2, Suppliers = 4, Warehouses = 8 };

struct Kind {
    const char *name;    // on the command line
    const char *kind;    // the report kind of the menu
    const char *summary; // one line of the list
    std::function<std::unique_ptr<HeldWindow>()> window;
    quint8 selects = Goods;
};

const std::vector<Kind> &kinds()
{
    static const std::vector<Kind> list = {
        {"summary", "Сводная ведомость", "приход и расход отмеченных товаров по складам и группам",
         [] { return hold(SumRep); }},
        {"card", "Карточка товара", "движение каждого отмеченного товара за период", [] { return hold(KartRepForm); }},
        {"prices-purchase", "Закупочные цены", "прайс-лист по закупочным ценам",
         [] { return hold(ZakPriceListForm); }, Goods | Warehouses},
        {"prices-sale", "Продажные цены", "прайс-лист по продажным ценам", [] { return hold(ProdPriceListForm); },
         Goods | Warehouses},
        {"prices-both", "Обе цены", "прайс-лист по закупочным и продажным ценам", [] { return hold(AllListForm); },
         Goods | Warehouses},
        {"finance", "Финансы", "денежные поступления и расходы отмеченных складов", [] { return hold(MoneyRepForm); },
         Warehouses},
        {"in-goods", "Приход по товару", "приход по товарам от отмеченных поставщиков",
         [] { return hold(TovPrihodForm); }, Goods | Suppliers},
        {"in-supplier-goods", "Приход по поставщику и товару", "приход по поставщикам и товарам",
         [] { return hold(PostavshikTovForm); }, Goods | Suppliers},
        {"in-supplier-date", "Приход по поставщику и дате", "приход по поставщикам и датам",
         [] { return hold(PostavRepForm); }, Goods | Suppliers},
        {"in-date-supplier", "Приход по дате и поставщику", "приход по датам и поставщикам",
         [] { return hold(DataPostRepForm); }, Goods | Suppliers},
        {"out-goods", "Расход по товару", "расход по товарам отмеченным клиентам", [] { return hold(TovRashodForm); },
         Goods | Clients},
        {"out-client-goods", "Расход по клиенту и товару", "расход по клиентам и товарам",
         [] { return hold(ClientTovForm); }, Goods | Clients},
        {"out-client-date", "Расход по клиенту и дате", "расход по клиентам и датам",
         [] { return hold(ClientRepForm); }, Goods | Clients},
        {"out-date-client", "Расход по дате и клиенту", "расход по датам и клиентам",
         [] { return hold(DataClientRepForm); }, Goods | Clients},
        // The cost reports make their window for the run themselves.
        {"margin", "Валовая прибыль", "выручка, себестоимость и прибыль отмеченных товаров по складам и группам",
         [] { return std::make_unique<HeldWindow>(); }},
        {"margin-clients", "Валовая прибыль по клиентам", "выручка, себестоимость и прибыль отмеченных товаров по клиентам",
         [] { return std::make_unique<HeldWindow>(); }},
        {"stock-value", "Остатки с оценкой на дату", "количество, средняя себестоимость и сумма на дату (--date)",
         [] { return std::make_unique<HeldWindow>(); }},
        // Quantities from the stock ledger; they too make their window for the run.
        {"moves", "Движение товара", "каждая строка движения отмеченных товаров за период с остатком до и после",
         [] { return std::make_unique<HeldWindow>(); }},
        {"stock-at", "Остатки на дату", "остатки складов (--warehouses) или групп (--groups) на дату (--date) в закупочных ценах",
         [] { return std::make_unique<HeldWindow>(); }, Warehouses},
        // So do the returns reports.
        {"returns-in", "Возвраты от покупателей", "проведённые возвраты отмеченных товаров от отмеченных клиентов",
         [] { return std::make_unique<HeldWindow>(); }, Goods | Clients},
        {"returns-out", "Возвраты поставщикам", "проведённые возвраты отмеченных товаров отмеченным поставщикам",
         [] { return std::make_unique<HeldWindow>(); }, Goods | Suppliers},
    };
    return list;
}

// Either the short command name or the menu's report kind is accepted, in exact case; the result
// is null if neither matches.
const Kind *findKind(const QString &name)
{
    for (const Kind &k : kinds())
        if (name == QLatin1String(k.name) || name == QString::fromUtf8(k.kind))
            return &k;
    return nullptr;
}

struct Request {
    const Kind *kind = nullptr;
    QDate from, to;
    // Each list replaces the marks of its table for this run only; absent: the marks stored.
    std::optional<QStringList> goods, clients, suppliers, warehouses, groups;
    QString pdf, txt, xlsx, csv;
};

void listKinds(QTextStream &s)
{
    s << "Отчёты (varnok-cli report ВИД --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ ...):\n";
    for (const Kind &k : kinds())
        s << "  " << QString::fromLatin1(k.name).leftJustified(18) << ' '
          << QString::fromUtf8(k.kind) << " — " << QString::fromUtf8(k.summary) << '\n';
}

void writeUsage(QTextStream &s)
{
    s << "Использование: varnok-cli report ВИД --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ\n"
           << "                 [--goods ШИФРЫ|КОДЫ] [--clients КОДЫ|ИНН] [--suppliers КОДЫ|ИНН]\n"
           << "                 [--warehouses КОДЫ|НАЗВАНИЯ]\n"
           << "                 [--pdf FILE] [--txt FILE] [--xlsx FILE] [--csv FILE]\n"
           << "       varnok-cli report stock-value --date ДД.ММ.ГГГГ [--goods ...] [--pdf FILE] ...\n"
           << "       varnok-cli report stock-at --date ДД.ММ.ГГГГ [--warehouses ...] [--groups КОДЫ|НАЗВАНИЯ] ...\n"
      << "Списки через запятую; без списка берутся отметки, сохранённые в базе.\n"
      << "Виды отчётов: varnok-cli report\n";
}

int usage(Output &io, const QString &why)
{
    io.err << why << '\n';
    writeUsage(io.err);
    return 2;
}


QDate parseDate(const QString &text) { return QDate::fromString(text, QStringLiteral("dd.MM.yyyy")); }

// Parts are trimmed and blank ones dropped: "A7, ,12" gives A7 and 12. An option given as ","
// still yields a list, only an empty one, and markOnly then clears the marks without setting any.
QStringList splitList(const QString &v)
{
    QStringList out;
    for (const QString &part : v.split(u',', Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

bool parse(const QStringList &args, Request &r, QString *why)
{
    r.kind = findKind(args.front());
    if (!r.kind) {
        *why = QStringLiteral("Неизвестный вид отчёта: %1").arg(args.front());
        return false;
    }
    QString from, to;
    for (qsizetype i = 1; i < args.size(); i += 2) {
        const QString &opt = args[i];
        if (i + 1 >= args.size()) {
            *why = QStringLiteral("Нет значения у параметра %1.").arg(opt);
            return false;
        }
        const QString &v = args[i + 1];
        if (opt == u"--from")
            from = v;
        else if (opt == u"--to")
            to = v;
        else if (opt == u"--date")
            from = to = v; // a report on one day: «Остатки с оценкой на дату»
        else if (opt == u"--goods")
            r.goods = splitList(v);
        else if (opt == u"--clients")
            r.clients = splitList(v);
        else if (opt == u"--suppliers")
            r.suppliers = splitList(v);
        else if (opt == u"--warehouses")
            r.warehouses = splitList(v);
        else if (opt == u"--groups")
            r.groups = splitList(v);
        else if (opt == u"--pdf")
            r.pdf = v;
        else if (opt == u"--txt")
            r.txt = v;
        else if (opt == u"--xlsx")
            r.xlsx = v;
        else if (opt == u"--csv")
            r.csv = v;
        else {
            *why = QStringLiteral("Неизвестный параметр: %1").arg(opt);
            return false;
        }
    }
    if (from.isEmpty() || to.isEmpty()) {
        *why = QStringLiteral("Укажите период: --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ (или дату: --date ДД.ММ.ГГГГ).");
        return false;
    }
    r.from = parseDate(from);
    r.to = parseDate(to);
    for (auto [text, date] : {std::pair{from, r.from}, std::pair{to, r.to}})
        if (!date.isValid()) {
            *why = QStringLiteral("Неверная дата: %1 (нужно ДД.ММ.ГГГГ).").arg(text);
            return false;
        }
    if (r.from > r.to) {
        *why = QStringLiteral("Пустой период: начало %1 позже конца %2.").arg(from, to);
        return false;
    }
    if (r.pdf.isEmpty() && r.txt.isEmpty() && r.xlsx.isEmpty() && r.csv.isEmpty()) {
        *why = QStringLiteral("Укажите хотя бы один файл: --pdf, --txt, --xlsx или --csv.");
        return false;
    }
    return true;
}

// How a table's rows are named on the command line: by a code column first, then by id.
struct MarkTable {
    // These names are pasted into SQL text, so they must come from constants such as those below;
    // entries from the command line are bound as parameters. Table and mark are put in quotes,
    // which a column called SELECT needs because the word is reserved.
    const char *table, *id, *mark, *code;
    const char *what; // for the message about an entry that names nothing
};

const MarkTable goodsMarks{"TOVAR", "ID_TOVAR", "SELECT", "SHIFR", "товара"};
const MarkTable clientMarks{"CLIENT", "ID_CLIENT", "SEL", "INN", "клиента"};
const MarkTable supplierMarks{"POSTAVS", "ID_POSTAVSHIK", "SEL", "INN", "поставщика"};
const MarkTable warehouseMarks{"SKLAD", "ID_SKLAD", "SELECT", "NAME_SKALD", "склада"};
const MarkTable groupMarks{"GROUP", "ID_KATEG", "SEL", "NAME_KATEG", "группы товаров"};

// Marks exactly the rows the list names and clears the others' marks. False with a message
// naming the first entry that matches no row.
bool markOnly(Database &db, const MarkTable &t, const QStringList &entries, QString *why)
{
    const QString table = QStringLiteral("\"%1\"").arg(QString::fromLatin1(t.table));
    const QString id = QString::fromLatin1(t.id), mark = QStringLiteral("\"%1\"").arg(QString::fromLatin1(t.mark));
    // All entries are resolved before any mark changes, so an unknown one returns with this table
    // untouched.
    std::vector<qint64> ids;
    for (const QString &e : entries) {
        auto byCode = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :V").arg(id, table, QString::fromLatin1(t.code)));
        byCode.bind(QStringLiteral("V"), e);
        bool found = false;
        // A code need not be unique here: if two clients share an INN, both are marked.
        while (byCode.step()) {
            ids.push_back(byCode.int64(0));
            found = true;
        }
        if (found)
            continue;
        // The id is tried only when no code matches, so "15" means the product whose SHIFR is 15
        // if there is one, and ID_TOVAR 15 otherwise.
        bool isNumber = false;
        const qint64 n = e.toLongLong(&isNumber);
        if (isNumber) {
            auto byId = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = :V").arg(id, table));
            byId.bind(QStringLiteral("V"), n);
            if (byId.step()) {
                ids.push_back(n);
                continue;
            }
        }
        *why = QStringLiteral("Нет %1 «%2».").arg(QString::fromUtf8(t.what), e);
        return false;
    }
    // Clearing runs even when ids is empty. An id found twice is just set to 'Y' twice.
    db.exec(QStringLiteral("UPDATE %1 SET %2 = 'N'").arg(table, mark));
    auto set = db.prepare(QStringLiteral("UPDATE %1 SET %2 = 'Y' WHERE %3 = :ID").arg(table, mark, id));
    for (qint64 v : ids) {
        set.bind(QStringLiteral("ID"), v);
        set.run();
        set.reset();
    }
    return true;
}

bool applyMarks(Database &db, const Request &r, QString *why)
{
    const std::pair<const std::optional<QStringList> *, const MarkTable *> lists[] = {
        {&r.goods, &goodsMarks},
        {&r.clients, &clientMarks},
        {&r.suppliers, &supplierMarks},
        {&r.warehouses, &warehouseMarks},
    };
    for (auto [list, table] : lists)
        if (*list && !markOnly(db, *table, **list, why))
            return false;
    // The groups a stock report covers: those named, in their warehouses alone; warehouses
    // named without groups are covered whole.
    if (r.groups) {
        if (!markOnly(db, groupMarks, *r.groups, why))
            return false;
        db.exec(QStringLiteral("UPDATE SKLAD SET \"SELECT\" = CASE WHEN ID_SKLAD IN (SELECT ID_SKLAD FROM \"GROUP\" "
                               "WHERE SEL = 'Y') THEN 'Y' ELSE 'N' END"));
    } else if (r.warehouses) {
        db.exec(QStringLiteral("UPDATE \"GROUP\" SET SEL = 'N'"));
    }
    return true;
}

// The first of the report's tables in which nothing is ticked, as a sentence that says how to
// tick something; empty when every one has a mark.
QString emptySelection(Database &db, const Kind &kind)
{
    struct Need {
        Selects bit;
        const MarkTable *table;
        const char *none, *option, *example;
    };
    const Need needs[] = {
        {Goods, &goodsMarks, "ни одного товара", "--goods", "ШИФРЫ или коды"},
        {Clients, &clientMarks, "ни одного клиента", "--clients", "коды или ИНН"},
        {Suppliers, &supplierMarks, "ни одного поставщика", "--suppliers", "коды или ИНН"},
        {Warehouses, &warehouseMarks, "ни одного склада", "--warehouses", "коды или названия"},
    };
    for (const Need &n : needs) {
        if (!(kind.selects & n.bit))
            continue;
        auto st = db.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"%1\" WHERE \"%2\" = 'Y')")
                                 .arg(QLatin1String(n.table->table), QLatin1String(n.table->mark)));
        if (st.step() && st.int64(0) != 0)
            continue;
        return QStringLiteral("Отчёт «%1» пуст: не отмечено %2. Укажите их параметром %3 (%4 через запятую) "
                              "или отметьте в окне выбора отчёта в программе.")
            .arg(QString::fromUtf8(kind.kind), QString::fromUtf8(n.none), QLatin1String(n.option),
                 QString::fromUtf8(n.example));
    }
    return {};
}

// The data modules the reports read, in their program-wide pointers, and the previewer
// that takes the job instead of a window; all put back when the run ends, also by an error.
struct Modules {
    // The members are built before the constructor body sets the pointers, and the destructor body
    // clears the pointers before the members are destroyed, so these pointers do not refer to a
    // module that is half made or already gone.
    TDataModule1 dm1;
    TDataModule3 dm3;
    TDataModule4 dm4;
    JobPreviewer before;

    Modules(Database &db, JobPreviewer previewer) : dm1(db), dm3(db), dm4(db)
    {
        DataModule1 = &dm1;
        DataModule3 = &dm3;
        DataModule4 = &dm4;
        before = setJobPreviewer(std::move(previewer));
    }
    ~Modules()
    {
        setJobPreviewer(std::move(before));
        DataModule1 = nullptr;
        DataModule3 = nullptr;
        DataModule4 = nullptr;
    }
};

// Writes every file asked for from the job the preview would show.
// Pages are laid out only for the files made of pages; a spreadsheet takes the rows as they
// are read. `pages` and `rows` stay negative when nothing of the kind was written.
bool writeFiles(const report::ReportJob &job, const Request &r, int *pages, qint64 *rows, QString *why)
{
    if (!r.pdf.isEmpty() || !r.txt.isEmpty()) {
        const report::ReportDocument doc = layoutJob(job);
        *pages = doc.pageCount();
        for (auto [file, kind] : {std::pair{r.pdf, ReportFileKind::Pdf}, std::pair{r.txt, ReportFileKind::Text}})
            if (!file.isEmpty() && !saveReportDocument(doc, file, kind, why))
                return false;
    }
    for (auto [file, kind] : {std::pair{r.xlsx, report::SpreadsheetKind::Xlsx},
                              std::pair{r.csv, report::SpreadsheetKind::Csv}})
        if (!file.isEmpty() && !report::saveSpreadsheet(job, file, kind, why, rows))
            return false;
    return true;
}

} // namespace

int reportCommand(const QStringList &args, Output &io)
{
    if (args.isEmpty()) {
        listKinds(io.out);
        return 0;
    }
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        writeUsage(io.out);
        if (const Kind *k = findKind(args.front()))
            io.out << "\n" << QString::fromLatin1(k->name) << " — " << QString::fromUtf8(k->kind) << ": "
                   << QString::fromUtf8(k->summary) << '\n';
        return 0;
    }
    Request r;
    QString why;
    if (!parse(args, r, &why))
        return usage(io, why);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        io.err << "Для отчётов нужен QApplication.\n";
        return 1;
    }
    Database db;
    db.setSchema(&schema());
    db.open();
    bool written = false, failed = false;
    int pages = -1;
    qint64 rows = -1;
    {
        Modules modules(db, [&](const report::ReportJob &job) {
            written = true;
            failed = !writeFiles(job, r, &pages, &rows, &why);
        });
        const std::unique_ptr<HeldWindow> window = r.kind->window();
        // The marks of the command line and the tables the preparation fills are this run's
        // own: nothing of it stays in the database.
        Database::Action scratch(db);
        if (!applyMarks(db, r, &why)) {
            failed = true;
        } else if (const QString none = emptySelection(db, *r.kind); !none.isEmpty()) {
            // Said rather than written: a title over nothing looks like a report that worked.
            io.err << none << '\n';
            return 1;
        } else {
            // Spreadsheets alone read each result once, as they write it.
            struct SheetsOnly {
                explicit SheetsOnly(bool on) { dispatch::setSheetsOnly(on); }
                ~SheetsOnly() { dispatch::setSheetsOnly(false); }
            } sheetsOnly(r.pdf.isEmpty() && r.txt.isEmpty());
            dispatch::runReport(QString::fromUtf8(r.kind->kind), r.from, r.to);
        }
    }
    if (failed && !written)
        return usage(io, why);
    if (failed || !written) {
        io.err << (why.isEmpty() ? QStringLiteral("Отчёт не подготовлен.") : why) << '\n';
        return 1;
    }
    if (pages >= 0)
        io.out << "Страниц: " << pages << '\n';
    if (rows >= 0)
        io.out << "Строк таблицы: " << rows << '\n';
    return 0;
}

} // namespace varnok::cli
