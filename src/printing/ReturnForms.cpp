/*
 * Makes the waybills for goods returned by a customer or to a supplier, and offers what a return
 * document can print. ReturnKind selects the tables, columns and captions, so a query, a layout
 * and a reader used together must be made with the same kind. Data goes from the rows of
 * makeReturnQuery through ReturnReader, which adds the columns computed for print, into the layout
 * of returnReport. previewReturnForms ties this together for a window: it collects the possible
 * forms, checks that there are lines, lets the user choose and opens the preview.
 */
#include "ReturnForms.h"

#include "AmountInWords.h"
#include "Database.h"
#include "ExpenseOrderForm.h"
#include "FormLayout.h"
#include "Query.h"

#include <QDate>
#include <QLocale>
#include <QMenu>
#include <QWidget>
#include <QStringList>
#include <vector>

namespace varnok {

using namespace forms;
using report::Band;
using report::FrameAll;
using report::FrameBottom;
using report::HAlign;

namespace {

const report::FontSpec plain = report::font(arial, 10);
const report::FontSpec bold = report::font(arial, 10, true);
const report::FontSpec heading = report::font(arial, 12, true);
// The columns of both tables below add up to this width, and the title and total fields are sized
// from it.
constexpr double pageWidth = 190;
constexpr double partyX = 24; // where the names after "Кому", "От кого" and "Основание" start

bool fromCustomer(ReturnKind k) { return k == ReturnKind::FromCustomer; }

void label(Band &b, double x, double y, const QString &text, const report::FontSpec &f = plain)
{
    b.addLabel(mm(x), mm(y), textWidth(f, text) + mm(0.5), mm(5), text).setFont(f);
}

void titleBand(Band &b, ReturnKind kind)
{
    b.addLabel(0, 0, mm(pageWidth), mm(6),
               fromCustomer(kind) ? QStringLiteral("Возврат от покупателя") : QStringLiteral("Возврат поставщику"))
        .setFont(heading)
        .setAlign(HAlign::Center);
    b.addField(mm(85), mm(8), mm(45), mm(5), QStringLiteral("DATA_DOC")).setFrame(FrameBottom);
    const QString head = QStringLiteral("НАКЛАДНАЯ НА ВОЗВРАТ №");
    label(b, 40, 15, head);
    b.addField(mm(40) + textWidth(plain, head) + mm(1), mm(15), mm(40), mm(5), QStringLiteral("N_DOC")).setFrame(FrameBottom);
    // Long names and details wrap, and each line moves down under the one above it.
    double y = 22;
    // The three rows start at 22, 29 and 36 mm; y ends at 43, which makes the band 44 mm high.
    for (auto [caption, field] : {std::pair{QStringLiteral("Основание:"), QStringLiteral("BASIS")},
                                  std::pair{QStringLiteral("Кому"), QStringLiteral("RECEIVER")},
                                  std::pair{QStringLiteral("От кого"), QStringLiteral("SENDER")}}) {
        // The caption's box reaches its text's, so the two move down together.
        b.addLabel(0, mm(y), mm(partyX), mm(5), caption).setFont(plain);
        b.addField(mm(partyX), mm(y), mm(pageWidth - partyX), mm(5), field).setFrame(FrameBottom).setAutoStretch();
        y += 7;
    }
    b.height = mm(y + 1);
}

// NPP, QTY and KUDA_TEXT are computed by ReturnReader, the rest come straight from the query. QTY
// is already text, so it has no mask.
const std::vector<LineColumn> customerColumns = {
    {"№ п/п", 11, "NPP", "", HAlign::Center},           {"Наименование", 69, "NAME_TOVAR", "", HAlign::Left},
    {"Ед. изм.", 14, "ED_IZM", "", HAlign::Center},       {"Количество", 22, "QTY", "", HAlign::Right},
    {"Цена", 23, "PRICE", "0.00 ", HAlign::Right},        {"Сумма", 27, "SUMMA", "0.00 ", HAlign::Right},
    {"Куда", 24, "KUDA_TEXT", "", HAlign::Center},
};
const std::vector<LineColumn> supplierColumns = {
    {"№ п/п", 11, "NPP", "", HAlign::Center},     {"Наименование", 90, "NAME_TOVAR", "", HAlign::Left},
    {"Ед. изм.", 16, "ED_IZM", "", HAlign::Center}, {"Количество", 22, "QTY", "", HAlign::Right},
    {"Цена", 23, "PRICE", "0.00 ", HAlign::Right},  {"Сумма", 28, "SUMMA", "0.00 ", HAlign::Right},
};

void totalsFooter(Band &b, ReturnKind kind)
{
    constexpr double left = 15;
    const QString widest = fromCustomer(kind) ? QStringLiteral("Налог с продаж:") : QStringLiteral("Сумма прописью:");
    // textWidth counts hundredths of a millimetre: a width of 3000 would be 30 mm and put the
    // figures at 15 + 30 + 3 = 48 mm.
    const double figureX = left + textWidth(bold, widest) / 100.0 + 3;
    int row = 0;
    auto line = [&](const QString &text) {
        // Each call takes the next row, so the order of the calls is the order on paper. A
        // customer return fills five rows, from 2 to 24 mm; a supplier return fills two, at 2 and
        // 7.5 mm.
        const double y = 2 + row++ * 5.5;
        label(b, left, y, text, bold);
        return y;
    };
    auto figure = [&](double y, const char *field) {
        b.addField(mm(figureX), mm(y), mm(40), mm(5), QString::fromLatin1(field)).setMask(QStringLiteral("0.00"));
    };
    figure(line(QStringLiteral("Итого:")), "DOC_SUMMA");
    if (fromCustomer(kind)) {
        line(QStringLiteral("В том числе"));
        figure(line(QStringLiteral("НДС:")), "DOC_NDS");
        figure(line(QStringLiteral("Налог с продаж:")), "DOC_NALOG");
    }
    const double y = line(fromCustomer(kind) ? QStringLiteral("К возврату:") : QStringLiteral("Сумма прописью:"));
    b.addField(mm(figureX), mm(y), mm(pageWidth - figureX), mm(5), QStringLiteral("WORDS")).setWordWrap().setAutoStretch();
    // Who hands the goods over and who takes them: the buyer to the firm, the firm to the supplier.
    const double signY = y + 9;
    const QString gives = fromCustomer(kind) ? QStringLiteral("Сдал (покупатель)") : QStringLiteral("Отпустил");
    const QString takes = fromCustomer(kind) ? QStringLiteral("Принял") : QStringLiteral("Получил (поставщик)");
    // Each caption with its line is one text, as on the program's waybill, so that both move
    // down together under a long total in words.
    for (auto [x, who] : {std::pair{15.0, gives}, std::pair{105.0, takes}}) {
        const QString text = who + QStringLiteral("  ___________________");
        b.addLabel(mm(x), mm(signY), textWidth(plain, text) + mm(0.5), mm(5), text).setFont(plain);
    }
    b.height = mm(signY + 8);
}

QString dateText(const QVariant &v)
{
    const QDate d = v.toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString text(const ComputedReader &r, const char *name) { return r.field(QString::fromLatin1(name)).toString().trimmed(); }

// The parts that are there, joined: a partner's details as one text.
QString joined(const QStringList &parts)
{
    // Blank parts are dropped before joining, so no stray commas appear: "A", "" and " B " give
    // "A, B".
    QStringList out;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    return out.join(QStringLiteral(", "));
}

// Leaves the tag out together with an empty value, so that joined can drop the whole part.
QString tagged(const QString &tag, const QString &value) { return value.isEmpty() ? QString() : tag + value; }

// "ООО «Вега», ИНН 6901012345, 170100, г. Тверь, …, тел. …, р/с … , БИК …".
QString details(const ComputedReader &r, const char *name, const char *inn, const char *kpp, const char *address,
                const char *phone, const char *bank, const char *bik)
{
    // INN and KPP make one part: 123 and 456 print as ИНН/КПП 123/456, and 123 alone as ИНН 123. A
    // KPP without an INN is dropped, since codes stays empty and tagged then returns nothing. kpp
    // may be null when the partner's rows have no such column.
    QString codes = text(r, inn);
    const QString k = kpp ? text(r, kpp) : QString();
    if (!k.isEmpty())
        codes = codes.isEmpty() ? QString() : codes + u'/' + k;
    return joined({text(r, name), tagged(kpp && !k.isEmpty() ? QStringLiteral("ИНН/КПП ") : QStringLiteral("ИНН "), codes),
                   text(r, address), tagged(QStringLiteral("тел. "), text(r, phone)), text(r, bank),
                   tagged(QStringLiteral("БИК "), text(r, bik))});
}

// A quantity as typed: 10, 2,5, 0,125.
QString quantity(const QVariant &v)
{
    if (v.isNull())
        return QString();
    QLocale loc; // the program's locale, as the masks print figures
    // Without this option 1234.5 could come out with a separator after the thousands.
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // Three decimals are printed first and then cut back: 2.5 goes from 2,500 to 2,5, while 10
    // goes from 10,000 to a bare "10," and loses the comma last. Anything finer than a thousandth
    // is rounded away.
    QString s = loc.toString(v.toDouble(), 'f', 3);
    const QChar point = loc.decimalPoint().front();
    if (s.contains(point)) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(point))
            s.chop(1);
    }
    return s;
}

} // namespace

// The name has to match the placeholder in the SQL of makeReturnQuery, as TReturnForm::job sets
// the parameter by it.
QString returnKey(ReturnKind kind) { return fromCustomer(kind) ? QStringLiteral("ID_VOZP") : QStringLiteral("ID_VOZV"); }

report::Report returnReport(ReturnKind kind)
{
    report::Report r;
    r.name = QStringLiteral("QuickRep1");
    r.dataset = fromCustomer(kind) ? QStringLiteral("ReturnInQry") : QStringLiteral("ReturnOutQry");
    r.page.setMargins(10, 10, 10, 10);
    r.printIfEmpty = false;
    titleBand(r.title, kind);
    lineTable(r.columnHeader, r.detail, fromCustomer(kind) ? customerColumns : supplierColumns);
    // The group has no key, so its footer comes once, after the last line.
    totalsFooter(r.addGroup(QString()).footer, kind);
    return r;
}

// Returns the query unopened, with its key parameter still to be set. The header, partner and firm
// columns repeat on each line's row. The lines come through an inner join, so a document without
// lines yields no rows, while a missing original document, partner or firm only leaves nulls. With
// no parent given, the caller has to delete the query.
Query *makeReturnQuery(Database &db, ReturnKind kind, QObject *parent)
{
    const QString firm = QStringLiteral(
        "F.FIRMA, F.ADRESS AS F_ADRESS, F.TELEPHON AS F_TELEPHON, F.REKVEZIT AS F_REKVEZIT, F.BIK AS F_BIK, "
        "F.INN AS F_INN, X.KPP AS F_KPP ");
    // min() picks a single row from each table, because two selected firms or two extra records
    // would otherwise print the lines twice.
    const QString firmJoin = QStringLiteral(
        "LEFT JOIN FIRMA F ON F.rowid = (SELECT min(rowid) FROM FIRMA WHERE SEL = '+') "
        "LEFT JOIN FIRMA_DOP X ON X.ID_FIRMA_DOP = (SELECT min(ID_FIRMA_DOP) FROM FIRMA_DOP WHERE ID_FIRMA = F.rowid) ");
    auto *q = new Query(db, fromCustomer(kind) ? QStringLiteral("ReturnInQry") : QStringLiteral("ReturnOutQry"), parent);
    // Both queries name the date and number DATA_DOC and N_DOC, so one title band serves the two
    // kinds. The ordering ends with the line's key, which keeps lines of the same name in a fixed
    // order.
    if (fromCustomer(kind))
        q->setSql(QStringLiteral(
                      "SELECT V.DATA_VOZP AS DATA_DOC, V.N_VOZP AS N_DOC, V.CLIENT, V.DOC_SUMMA, V.DOC_NDS, V.DOC_NALOG, "
                      "S.N_NAKLAD, S.N_FAKTURA, S.DATA_SALE, C.CLIENT AS CLIENT_NAME, "
                      "T.ID_TOV_VOZP, T.NAME_TOVAR, T.ED_IZM, T.KOLVO, T.PRICE, T.SUMMA, T.KUDA, ")
                  + firm
                  + QStringLiteral("FROM DOC_VOZP V JOIN TOV_VOZP T ON T.ID_VOZP = V.ID_VOZP "
                                   "LEFT JOIN DOC_SALE S ON S.ID_SALE = V.ID_SALE "
                                   "LEFT JOIN CLIENT C ON C.ID_CLIENT = V.ID_CLIENT ")
                  + firmJoin
                  + QStringLiteral("WHERE V.ID_VOZP = :ID_VOZP ORDER BY T.NAME_TOVAR COLLATE RU, T.ID_TOV_VOZP"));
    else
        q->setSql(QStringLiteral(
                      "SELECT V.DATA_VOZV AS DATA_DOC, V.N_VOZV AS N_DOC, V.POSTAVSHIK, V.DOC_SUMMA, "
                      "P.N_NAKLAD_PRIHOD, P.DATE_PRIHOD, "
                      "S.POSTAVSHIK AS S_NAME, S.ADRESS AS S_ADRESS, S.TELEPHONE AS S_TELEPHONE, "
                      "S.REKVEZIT AS S_REKVEZIT, S.BIK AS S_BIK, S.INN AS S_INN, "
                      "T.ID_TOV_VOZV, T.NAME_TOVAR, T.ED_IZM, T.KOLVO, T.PRICE, T.SUMMA, ")
                  + firm
                  + QStringLiteral("FROM DOC_VOZV V JOIN TOV_VOZV T ON T.ID_VOZV = V.ID_VOZV "
                                   "LEFT JOIN DOC_PRIH P ON P.ID_PRIHOD_DOC = V.ID_PRIHOD_DOC "
                                   "LEFT JOIN POSTAVS S ON S.ID_POSTAVSHIK = V.ID_POSTAVSHIK ")
                  + firmJoin
                  + QStringLiteral("WHERE V.ID_VOZV = :ID_VOZV ORDER BY T.NAME_TOVAR COLLATE RU, T.ID_TOV_VOZV"));
    return q;
}

ReturnReader::ReturnReader(ReturnKind kind)
{
    // The source is the address of a member, so a reader must stay where it was built; setQuery
    // can still change the query behind it.
    setSource(&lines_);
    auto col = [&](const char *name, Column c) { addColumn(QString::fromLatin1(name), std::move(c)); };
    col("NPP", [](const ComputedReader &r) { return QVariant(r.rowNumber()); });
    col("QTY", [](const ComputedReader &r) { return QVariant(quantity(r.field(QStringLiteral("KOLVO")))); });
    col("WORDS", [](const ComputedReader &r) {
        const QVariant v = r.field(QStringLiteral("DOC_SUMMA"));
        // A null total gives an empty text and not the words for zero.
        return QVariant(v.isNull() ? QString() : AmountInWords(v.toDouble()).simplified());
    });
    auto firm = [](const ComputedReader &r) {
        return details(r, "FIRMA", "F_INN", "F_KPP", "F_ADRESS", "F_TELEPHON", "F_REKVEZIT", "F_BIK");
    };
    if (fromCustomer(kind)) {
        col("KUDA_TEXT", [](const ComputedReader &r) {
            const QString k = text(r, "KUDA");
            return QVariant(k.isEmpty() ? QStringLiteral("на склад") : k);
        });
        col("BASIS", [](const ComputedReader &r) {
            // Both values go into one arg() call, so a percent sign inside a document number is
            // not taken for a place marker.
            QString s = QStringLiteral("возврат по накладной № %1 от %2")
                            .arg(text(r, "N_NAKLAD"), dateText(r.field(QStringLiteral("DATA_SALE"))));
            if (!text(r, "N_FAKTURA").isEmpty())
                s += QStringLiteral(", счет-фактура № ") + text(r, "N_FAKTURA");
            return QVariant(s);
        });
        col("RECEIVER", [](const ComputedReader &r) { return QVariant(text(r, "FIRMA")); });
        // The buyer as the book names it now, else as the document took it down.
        col("SENDER", [](const ComputedReader &r) {
            const QString name = text(r, "CLIENT_NAME");
            return QVariant(name.isEmpty() ? text(r, "CLIENT") : name);
        });
    } else {
        col("BASIS", [](const ComputedReader &r) {
            return QVariant(QStringLiteral("возврат по приходной накладной № %1 от %2")
                                .arg(text(r, "N_NAKLAD_PRIHOD"), dateText(r.field(QStringLiteral("DATE_PRIHOD")))));
        });
        col("RECEIVER", [](const ComputedReader &r) {
            // When the join finds no supplier, S_NAME is blank; the name stored in the document is
            // printed then, without any details.
            const QString d = details(r, "S_NAME", "S_INN", nullptr, "S_ADRESS", "S_TELEPHONE", "S_REKVEZIT", "S_BIK");
            return QVariant(text(r, "S_NAME").isEmpty() ? text(r, "POSTAVSHIK") : d);
        });
        col("SENDER", firm);
    }
}

report::ReportJob returnJob(ReturnKind kind, const report::Report &form, report::ReportDataReader *reader)
{
    report::ReportJob job(form, reader);
    job.title = fromCustomer(kind) ? QStringLiteral("Возврат от покупателя") : QStringLiteral("Возврат поставщику");
    return job;
}

report::ReportDocument returnPages(ReturnKind kind, Query &query)
{
    const report::Report r = returnReport(kind);
    // The caller's query must be of the same kind and already open; nothing here sets its
    // parameter.
    ReturnReader reader(kind);
    reader.setQuery(&query);
    return layoutJob(returnJob(kind, r, &reader));
}

// The query has this form as its parent, so it is deleted in the QObject base, after reader_,
// which points to it, is gone.
TReturnForm::TReturnForm(Database &db, ReturnKind kind, qint64 document)
    : ReportForm(fromCustomer(kind) ? QStringLiteral("Возврат от покупателя") : QStringLiteral("Возврат поставщику"))
    , QuickRep1(returnReport(kind))
    , kind_(kind)
    , query_(makeReturnQuery(db, kind, this))
    , document_(document)
    , reader_(kind)
{
    reader_.setQuery(query_);
}

report::ReportJob TReturnForm::job()
{
    // Closing and opening again fetches the current rows and picks up a document set through
    // setDocument since the last job. The query stays open, because the job still has to read from
    // it after this returns.
    query_->close();
    query_->setParam(returnKey(kind_), document_);
    query_->open();
    return returnJob(kind_, QuickRep1, &reader_);
}

std::vector<ReturnPrintable> returnPrintables(Database &db, ReturnKind kind, qint64 document)
{
    std::vector<ReturnPrintable> out;
    const bool customer = fromCustomer(kind);
    // The supplier statement selects NULL so that column 0 exists in both cases; it reads as 0,
    // and no cash order is offered.
    auto st = db.prepare(customer ? QStringLiteral("SELECT ID_ISHOD_KASSA FROM DOC_VOZP WHERE ID_VOZP = ?1")
                                  : QStringLiteral("SELECT NULL FROM DOC_VOZV WHERE ID_VOZV = ?1"));
    st.bind(1, document);
    if (!st.step())
        return out;
    const qint64 entry = st.value(0).toLongLong();
    // The functions keep this pointer, so the database has to outlive the returned list. A window
    // is built only when its function is called.
    Database *at = &db;
    out.push_back({QStringLiteral("Накладная на возврат"),
                   [at, kind, document] { return std::make_unique<TReturnForm>(*at, kind, document); }});
    if (entry > 0)
        out.push_back({QStringLiteral("Расходный кассовый ордер"),
                       [at, entry] { return std::make_unique<TExpenseOrderForm>(*at, entry); }});
    return out;
}

void checkReturnPrintable(Database &db, ReturnKind kind, qint64 document)
{
    const bool customer = fromCustomer(kind);
    auto st = db.prepare(customer ? QStringLiteral("SELECT count(*) FROM TOV_VOZP WHERE ID_VOZP = ?1")
                                  : QStringLiteral("SELECT count(*) FROM TOV_VOZV WHERE ID_VOZV = ?1"));
    st.bind(1, document);
    // count(*) yields a row even when nothing matches, so the result of step is not tested.
    st.step();
    if (st.int64(0) == 0)
        throw DataError(QStringLiteral("%1: в документе нет строк, печатать нечего.")
                            .arg(customer ? QStringLiteral("Возврат от покупателя") : QStringLiteral("Возврат поставщику")));
}

void previewReturnForms(Database &db, ReturnKind kind, qint64 document, QWidget *anchor)
{
    const std::vector<ReturnPrintable> forms = returnPrintables(db, kind, document);
    if (forms.empty())
        return;
    // Runs before the menu, so a return without lines is refused before the user has chosen a
    // form.
    checkReturnPrintable(db, kind, document);
    size_t chosen = 0;
    if (forms.size() > 1) {
        QMenu menu(anchor);
        for (size_t i = 0; i < forms.size(); ++i)
            menu.addAction(forms[i].title)->setData(int(i));
        menu.setActiveAction(menu.actions().front());
        // Without an anchor the menu opens at the screen's origin. Dismissing it returns null, and
        // nothing is previewed.
        const QAction *a = menu.exec(anchor ? anchor->mapToGlobal(QPoint(0, 0)) : QPoint());
        if (!a)
            return;
        chosen = size_t(a->data().toInt());
    }
    // The window is a temporary and is destroyed as soon as preview returns.
    forms[chosen].window()->preview();
}

} // namespace varnok
