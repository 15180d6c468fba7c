#include "ExpenseOrderForm.h"

#include "AmountInWords.h"
#include "CashOrderSheet.h"
#include "Database.h"
#include "Query.h"

namespace varnok {

using namespace forms;
using namespace forms::cashorder;
using report::HAlign;

namespace {

constexpr double width = 190; // the order's right edge: the whole width of the page
// The columns of the signatures: position, signature, its transcript.
constexpr double posX = 35, posW = 56, signX = 94, signW = 28, nameX = 126, nameW = width - nameX;

// A field on its line from x to the order's right edge, with a caption under the line; a long
// text wraps and what lies under it moves down.
void linedToEdge(Sheet &s, double x, double y, const QString &name, const QString &caption = QString(),
                 const report::FontSpec &f = dataFont)
{
    s.lined(x, y, width - x, name, f).setAutoStretch();
    if (!caption.isEmpty())
        s.caption(x, y + 4.2, width - x, caption);
}

void head(Sheet &s)
{
    formReference(s, width - 46, 45, QStringLiteral("КО-2"));
    codeBox(s, width - 25, QStringLiteral("0310002"), QStringLiteral("KOD_OKPO"));
    firmLines(s, width - 40, width - 25);
    titleCells(s, QStringLiteral("РАСХОДНЫЙ КАССОВЫЙ ОРДЕР"), width - 49, QStringLiteral("N_ORDER"),
               QStringLiteral("DATE_ORDER"));
    // "Дебет" over the three columns of the account the money goes to.
    accountTable(s, {46,
                     {{24, QStringLiteral("код структурного подразделения")},
                      {30, QStringLiteral("корреспондирующий счет, субсчет")},
                      {26, QStringLiteral("код аналитического учета")},
                      {22, QStringLiteral("Кредит")},
                      {36, QStringLiteral("Сумма, руб. коп.")},
                      {30, QStringLiteral("Код целевого назначения")},
                      {22, QString()}},
                     0,
                     2,
                     QStringLiteral("Дебет"),
                     4,
                     QStringLiteral("ISHOD_SUMMA")});
}

void body(Sheet &s)
{
    double y = 46 + accountTableHeight + 2.5;
    linedToEdge(s, s.label(0, y, QStringLiteral("Выдать")) + 1, y, QStringLiteral("KOMU"),
                QStringLiteral("фамилия, имя, отчество"));

    y += 8;
    linedToEdge(s, s.label(0, y, QStringLiteral("Основание:")) + 1, y, QStringLiteral("BASIS"));

    y += 6.5;
    linedToEdge(s, s.label(0, y, QStringLiteral("Сумма")) + 1, y, QStringLiteral("SUMMA_STRING"),
                QStringLiteral("прописью"), labelFont);

    y += 8;
    const double at = s.label(0, y, QStringLiteral("Приложение")) + 1;
    s.line(at, y + 4, width - at);

    // Who signs: the head with the position, the chief accountant; their names as the firm has them.
    // A long name or position steps down in size to stay on its line, so each row keeps its place.
    y += 7;
    s.label(0, y, QStringLiteral("Руководитель организации"));
    s.lined(posX, y, posW, QStringLiteral("DOLZHNOST")).setAlign(HAlign::Center).setShrinkToFit();
    s.caption(posX, y + 4.2, posW, QStringLiteral("должность"));
    s.signLine(signX, y + 4, signW, signature);
    s.lined(nameX, y, nameW, QStringLiteral("DIREKTOR")).setAlign(HAlign::Center).setShrinkToFit();
    s.caption(nameX, y + 4.2, nameW, signatureText);

    y += 9;
    s.label(0, y, QStringLiteral("Главный бухгалтер"));
    s.signLine(signX, y + 4, signW, signature);
    s.lined(nameX, y, nameW, QStringLiteral("BUHGALTER")).setAlign(HAlign::Center).setShrinkToFit();
    s.caption(nameX, y + 4.2, nameW, signatureText);

    // The recipient writes the amount, the day and the signature by hand; the amount is given.
    y += 9;
    linedToEdge(s, s.label(0, y, QStringLiteral("Получил")) + 1, y, QStringLiteral("SUMMA_STRING"),
                QStringLiteral("сумма прописью"), labelFont);

    y += 8;
    double x = s.label(0, y, QStringLiteral("\"      \""));
    s.line(x + 1, y + 4, 30);
    x = s.label(x + 32, y, QStringLiteral("20"));
    s.line(x + 0.5, y + 4, 6);
    s.label(x + 7, y, QStringLiteral("г."));
    s.label(signX - 14, y, QStringLiteral("Подпись"));
    s.signLine(signX, y + 4, signW, QString());

    y += 7;
    linedToEdge(s, s.label(0, y, QStringLiteral("По")) + 1, y, QStringLiteral("RECIPIENT_DOC"));
    s.line(0, y + 9, width);
    s.caption(0, y + 9.2, width,
              QStringLiteral("наименование, номер, дата и место выдачи документа, удостоверяющего личность получателя"));

    y += 14;
    s.label(0, y, QStringLiteral("Выдал кассир"));
    s.signLine(signX, y + 4, signW, signature);
    s.signLine(nameX, y + 4, nameW, signatureText);
    s.b.height = mm(y + 8);
}

QString text(const ComputedReader &r, const char *name) { return r.field(QString::fromLatin1(name)).toString().trimmed(); }

} // namespace

report::Report expenseOrderReport()
{
    report::Report r;
    r.name = QStringLiteral("OrderReport");
    r.dataset = QStringLiteral("ExpenseOrderQry");
    r.page.setMargins(10, 10, 10, 10);
    r.printIfEmpty = false;
    // The whole form is the title band, printed once.
    Sheet s{r.title};
    head(s);
    body(s);
    return r;
}

Query *makeExpenseOrderQuery(Database &db, QObject *parent)
{
    auto *q = new Query(db, QStringLiteral("ExpenseOrderQry"), parent);
    // The firm may be missing or marked twice: the order still prints once, with the first. The
    // money a customer return gives back goes to the buyer's person, on the document the client
    // card holds for them.
    q->setSql(QStringLiteral(
        "SELECT I.ID_ISHOD_KASSA, I.KOMU, I.ISHOD_ZA_CHTO, I.ISHOD_SUMMA, K.DATE_KASSA, "
        "F.FIRMA, F.KOD_OKPO, F.DIREKTOR, F.BUHGALTER, X.DOLZHNOST, C.MAN, C.DOCUMENT, C.CLIENT AS BUYER "
        "FROM IS_KASSA I JOIN KASSA K ON K.ID_KASSA = I.ID_KASSA "
        "LEFT JOIN DOC_VOZP V ON V.ID_VOZP = (SELECT min(ID_VOZP) FROM DOC_VOZP WHERE ID_ISHOD_KASSA = I.ID_ISHOD_KASSA) "
        "LEFT JOIN CLIENT C ON C.ID_CLIENT = V.ID_CLIENT "
        "LEFT JOIN FIRMA F ON F.rowid = (SELECT min(rowid) FROM FIRMA WHERE SEL = '+') "
        "LEFT JOIN FIRMA_DOP X ON X.ID_FIRMA_DOP = (SELECT min(ID_FIRMA_DOP) FROM FIRMA_DOP WHERE ID_FIRMA = F.rowid) "
        "WHERE I.ID_ISHOD_KASSA = :ID_ISHOD_KASSA"));
    return q;
}

ExpenseOrderReader::ExpenseOrderReader()
{
    setSource(&entry_);
    auto col = [&](const char *name, Column c) { addColumn(QString::fromLatin1(name), std::move(c)); };
    // The entry's own number is the order's: one order per entry, never two with one number.
    col("N_ORDER", [](const ComputedReader &r) { return QVariant(text(r, "ID_ISHOD_KASSA")); });
    col("DATE_ORDER", [](const ComputedReader &r) { return r.field(QStringLiteral("DATE_KASSA")); });
    col("SUMMA_STRING", [](const ComputedReader &r) {
        const QVariant v = r.field(QStringLiteral("ISHOD_SUMMA"));
        QString words = v.isNull() ? QString() : AmountInWords(v.toDouble()).simplified();
        // Less than a rouble is said with its nought roubles, as a person writes it.
        if (words.startsWith(QStringLiteral("рубл")))
            words.prepend(QStringLiteral("ноль "));
        if (!words.isEmpty())
            words[0] = words[0].toUpper();
        return QVariant(words);
    });
    col("BASIS", [](const ComputedReader &r) { return QVariant(text(r, "ISHOD_ZA_CHTO")); });
    col("KOMU", [](const ComputedReader &r) {
        // The book keeps the first fifty letters of the buyer's name: the card has it whole.
        QString komu = text(r, "KOMU");
        const QString man = text(r, "MAN"), buyer = text(r, "BUYER");
        if (!komu.isEmpty() && buyer.size() > komu.size() && buyer.startsWith(komu))
            komu = buyer;
        return QVariant(man.isEmpty() || komu.contains(man) ? komu : komu.isEmpty() ? man : komu + QStringLiteral(", ") + man);
    });
    col("RECIPIENT_DOC", [](const ComputedReader &r) { return QVariant(text(r, "DOCUMENT")); });
}

report::ReportJob expenseOrderJob(const report::Report &form, report::ReportDataReader *reader)
{
    report::ReportJob job(form, reader);
    job.title = QStringLiteral("Расходный кассовый ордер");
    return job;
}

report::ReportDocument expenseOrderPages(Query &query)
{
    const report::Report r = expenseOrderReport();
    ExpenseOrderReader reader;
    reader.setQuery(&query);
    return layoutJob(expenseOrderJob(r, &reader));
}

TExpenseOrderForm::TExpenseOrderForm(Database &db, qint64 entry)
    : ReportForm(QStringLiteral("Расходный кассовый ордер"))
    , OrderReport(expenseOrderReport())
    , query_(makeExpenseOrderQuery(db, this))
    , entry_(entry)
{
    reader_.setQuery(query_);
}

report::ReportJob TExpenseOrderForm::job()
{
    query_->close();
    query_->setParam(QStringLiteral("ID_ISHOD_KASSA"), entry_);
    query_->open();
    return expenseOrderJob(OrderReport, &reader_);
}

} // namespace varnok
