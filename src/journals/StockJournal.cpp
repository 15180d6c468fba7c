/*
 * Gives stock documents their windows: a journal for one kind, a picker of the document a return
 * is made from, and a dialog that edits, posts and prints one document. StockDocKind supplies the
 * table, key and field names from which SQL, columns and rules are put together, so the same
 * classes serve all the kinds. The journal keeps one document window at a time and reloads when
 * that window reports a change or closes. Inside it the header query is master of the line table,
 * dataset events check and compute before a post, and saveHeader() stores pending typing before
 * posting, filling, printing or picking goods.
 */
#include "StockJournal.h"

#include "ChangeJournal.h"
#include "ReturnForms.h"
#include "StockForms.h"

#include "DBGrid.h"
#include "DataControls.h"
#include "DataSource.h"
#include "Database.h"
#include "ErrorBox.h"
#include "Kopecks.h"
#include "Query.h"
#include "Returns.h"
#include "Roles.h"
#include "Table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QDate>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace varnok {

// A return prints its waybill (and the expense order of its money); the other kinds their forms.
static bool printsForms(const StockDocKind &k) { return isReturnKind(k) || !stockFormsOf(k).empty(); }

namespace {

bool isStocktaking(const StockDocKind &k) { return k.id == StockDocKind::Id::Stocktaking; }
bool isTransfer(const StockDocKind &k) { return k.id == StockDocKind::Id::Transfer; }
// isReturnKind() is true for this kind as well, so code that tells the two returns apart has to
// test this one first.
bool isCustomerReturn(const StockDocKind &k) { return k.id == StockDocKind::Id::ReturnIn; }

// A stored date as the windows show it, on either engine.
QString shownDate(const QString &column)
{
    // Cuts an ISO date by position, so 2026-02-12 becomes 12.02.2026 and a time after the tenth
    // character is dropped. A NULL date stays NULL.
    return QStringLiteral("substr(%1, 9, 2) || '.' || substr(%1, 6, 2) || '.' || substr(%1, 1, 4)").arg(column);
}

QString money(double v) { return QLocale(QLocale::Russian).toString(v, 'f', 2); }

// A goods name in a list of lines, shortened to a third of the screen so that a long one leaves
// the figures after it in view.
QString menuName(const QMenu &menu, const QString &name)
{
    const QScreen *screen = menu.screen();
    // Without a known screen the width counts as 1024, which leaves 341 pixels; a screen 1920 wide
    // leaves 640.
    const int room = (screen ? screen->availableGeometry().width() : 1024) / 3;
    return menu.fontMetrics().elidedText(name, Qt::ElideRight, room);
}

// What a list of candidates under the code field yields: the one there is, else the one picked
// by the arrows and Enter; 0 when the list was left by Esc.
qint64 pickUnder(QMenu &menu, const QWidget *field)
{
    // One match is taken without showing the menu, so an exact hit costs no extra key. The callers
    // refuse an empty menu beforehand, since front() needs an entry.
    if (menu.actions().size() == 1)
        return menu.actions().front()->data().toLongLong();
    // The first entry is made active so that Enter takes it at once.
    menu.setActiveAction(menu.actions().front());
    const QAction *a = menu.exec(field->mapToGlobal(field->rect().bottomLeft()));
    return a ? a->data().toLongLong() : 0;
}

// The journal's rows: the header with the warehouses' names, the posting as a word and the sum.
QString journalSql(const StockDocKind &k, bool server)
{
    // NAME_SKALD is the column's real spelling in SKLAD, and the alias is the name the result
    // carries. Keep both as they are.
    QString cols = QStringLiteral("D.%1 AS ID_DOC, D.%2, D.%3, S.NAME_SKALD AS NAME_SKLAD").arg(k.docKey, k.dateField, k.numberField);
    // Left joins, here and below, keep a document in the list even when its warehouse, client or
    // source row is absent.
    QString joins = QStringLiteral("LEFT JOIN SKLAD S ON S.ID_SKLAD = D.ID_SKLAD");
    // A return: the client (supplier) and the document it was made from.
    if (isCustomerReturn(k)) {
        // The client's name whole, from their card: the document holds fifty letters of it.
        cols = QStringLiteral("D.ID_VOZP AS ID_DOC, D.DATA_VOZP, D.N_VOZP, COALESCE(NULLIF(C.CLIENT, ''), D.CLIENT) AS PARTNER, "
                              "S.N_NAKLAD AS SOURCE_N, %1 AS SOURCE_DATE").arg(shownDate(QStringLiteral("S.DATA_SALE")));
        joins = QStringLiteral("LEFT JOIN DOC_SALE S ON S.ID_SALE = D.ID_SALE LEFT JOIN CLIENT C ON C.ID_CLIENT = D.ID_CLIENT");
    } else if (isReturnKind(k)) {
        cols = QStringLiteral("D.ID_VOZV AS ID_DOC, D.DATA_VOZV, D.N_VOZV, D.POSTAVSHIK AS PARTNER, S.N_NAKLAD_PRIHOD AS SOURCE_N, "
                              "%1 AS SOURCE_DATE").arg(shownDate(QStringLiteral("S.DATE_PRIHOD")));
        joins = QStringLiteral("LEFT JOIN DOC_PRIH S ON S.ID_PRIHOD_DOC = D.ID_PRIHOD_DOC");
    }
    // A transfer names two warehouses, so SKLAD is joined a second time under another alias.
    if (isTransfer(k)) {
        cols += QStringLiteral(", S2.NAME_SKALD AS NAME_SKLAD_TO");
        joins += QStringLiteral(" LEFT JOIN SKLAD S2 ON S2.ID_SKLAD = D.ID_SKLAD_TO");
    }
    if (isStocktaking(k))
        cols += QStringLiteral(", D.MOL");
    // The sum as money is written, two places and a comma, on either engine.
    const QString sum = QStringLiteral("(SELECT %1 FROM %2 L WHERE L.%3 = D.%3)").arg(k.sumSql, k.lineTable, k.docKey);
    // A document without lines has a NULL sum and shows 0,00; a sum of 1234.5 shows 1234,50. FM in
    // the server's mask drops the padding blanks that to_char would add.
    const QString shown = server ? QStringLiteral("replace(to_char(COALESCE(%1, 0), 'FM999999999999990.00'), '.', ',')").arg(sum)
                                 : QStringLiteral("replace(printf('%.2f', COALESCE(%1, 0)), '.', ',')").arg(sum);
    // The find field: a part of the number or of the partner's (warehouse's) name, or the date.
    const QString partner = isCustomerReturn(k) ? QStringLiteral("COALESCE(NULLIF(C.CLIENT, ''), D.CLIENT)")
                            : isReturnKind(k)   ? QStringLiteral("D.POSTAVSHIK")
                                                : QStringLiteral("S.NAME_SKALD");
    // An empty :FIND lets all the rows through. :FIND_DATE is NULL unless the text is a date, and
    // a comparison with NULL is not true, so plain text matches no row by date.
    const QString found = QStringLiteral("WHERE (:FIND = '' OR ru_contains(D.%1, :FIND) = 1 OR ru_contains(%2, :FIND) = 1 "
                                         "OR D.%3 = :FIND_DATE)")
                              .arg(k.numberField, partner, k.dateField);
    // One arg() call puts in all seven pieces, so text already inserted is not searched for
    // markers again. Documents of the same day are ordered by key, the latest first.
    return QStringLiteral("SELECT %1, CASE WHEN D.PROVEDEN = '+' THEN 'Да' ELSE '' END AS POSTED, %2 AS SUMMA "
                          "FROM %3 D %4 %7 ORDER BY D.%5 DESC, D.%6 DESC")
        .arg(cols, shown, k.docTable, joins, k.dateField, k.docKey, found);
}

QVector<GridColumn> journalColumns(const StockDocKind &k)
{
    QVector<GridColumn> c{GridColumn(k.dateField, QStringLiteral("Дата"), true),
                          GridColumn(k.numberField, QStringLiteral("Номер"), true)};
    // The kind's own columns sit between the number and the posting mark. Their field names have
    // to be among those journalSql() selects.
    for (const auto &[field, title] : k.journalColumns)
        c << GridColumn(field, title, true);
    c << GridColumn(QStringLiteral("POSTED"), QStringLiteral("Проведён"), true);
    GridColumn sum(QStringLiteral("SUMMA"), QStringLiteral("Сумма"), true);
    sum.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c << sum;
    return c;
}

// The branches exclude each other, so reasons is moved into one column at most. It is the action
// behind the cell where a place or a reason is chosen. Columns given true are read only, and the
// sums among them are filled by the BeforePost rule.
QVector<GridColumn> lineColumns(const StockDocKind &k, std::function<void()> reasons)
{
    QVector<GridColumn> c{GridColumn(QStringLiteral("SHIFR"), QStringLiteral("Шифр"), true),
                          GridColumn(QStringLiteral("NAME_TOVAR"), QStringLiteral("Наименование товара"), true),
                          GridColumn(QStringLiteral("ED_IZM"), QStringLiteral("Ед. изм."), true)};
    if (isCustomerReturn(k)) {
        // As sold: only the quantity and where the goods go are the user's.
        c << GridColumn(QStringLiteral("KOLVO"), QStringLiteral("Количество"))
          << GridColumn(QStringLiteral("PRICE"), QStringLiteral("Цена"), true)
          << GridColumn(QStringLiteral("SUMMA"), QStringLiteral("Сумма"), true)
          << GridColumn(QStringLiteral("NDS"), QStringLiteral("НДС, %"), true)
          << GridColumn(QStringLiteral("SUMMA_NDS"), QStringLiteral("Сумма НДС"), true)
          << GridColumn(QStringLiteral("NALOG"), QStringLiteral("НП, %"), true)
          << GridColumn(QStringLiteral("SUMMA_NALOG"), QStringLiteral("Сумма НП"), true)
          << GridColumn(QStringLiteral("KUDA"), QStringLiteral("Куда"), false, std::move(reasons));
    } else if (isReturnKind(k)) {
        c << GridColumn(QStringLiteral("KOLVO"), QStringLiteral("Количество"))
          << GridColumn(QStringLiteral("PRICE"), QStringLiteral("Цена"), true)
          << GridColumn(QStringLiteral("SUMMA"), QStringLiteral("Сумма"), true);
    } else if (isStocktaking(k)) {
        // The user types the price and the counted quantity. The book quantity and both
        // differences are computed, so they stay read only.
        c << GridColumn(QStringLiteral("PRICE"), QStringLiteral("Цена"))
          << GridColumn(QStringLiteral("KOLVO_UCH"), QStringLiteral("По учёту"), true)
          << GridColumn(QStringLiteral("KOLVO_FAKT"), QStringLiteral("Фактически"))
          << GridColumn(QStringLiteral("RAZN"), QStringLiteral("Разница"), true)
          << GridColumn(QStringLiteral("SUMMA_RAZN"), QStringLiteral("Сумма разницы"), true);
    } else {
        c << GridColumn(QStringLiteral("KOLVO"), QStringLiteral("Количество"))
          << GridColumn(QStringLiteral("PRICE"), QStringLiteral("Цена"))
          << GridColumn(QStringLiteral("SUMMA"), QStringLiteral("Сумма"), true);
        if (!isTransfer(k))
            c << GridColumn(QStringLiteral("PRICHINA"), QStringLiteral("Причина"), false, std::move(reasons));
    }
    return c;
}

// The quantity a user typed on a line, refused with the reason when it cannot be one.
void checkTyped(const StockDocKind &k, Dataset &d)
{
    Field &q = d.fieldByName(k.quantityField);
    // A line added by its code has no quantity until one is typed, so an empty one is let through.
    if (q.isNull())
        return;
    const double v = q.asFloat();
    // NaN fails both comparisons and would pass without isfinite(). The limits themselves are
    // allowed: 0 and 1 000 000 000 pass, -1 does not.
    if (!std::isfinite(v) || v < 0 || v > 1e9)
        throw DataError(QStringLiteral("Недопустимое количество: %1 (допустимо от 0 до 1 000 000 000)").arg(q.asString()));
    const double price = d.fieldByName(u"PRICE").asFloat();
    if (!std::isfinite(price) || price < 0 || price > 1e12)
        throw DataError(QStringLiteral("Недопустимая цена: %1").arg(d.fieldByName(u"PRICE").asString()));
}

} // namespace

// ---------------------------------------------------------------- journal

StockJournalForm::StockJournalForm(Database &db, const StockDocKind &kind, QWidget *parent)
    : QWidget(parent), db_(db), kind_(kind)
{
    setObjectName(QStringLiteral("StockJournal_") + kind.name);
    setWindowTitle(kind.title);
    setWindowFlag(Qt::Window);
    resize(760, 460);
    journal_ = new Query(db, QStringLiteral("JournalQry"), this);
    // The SQL is set once. Typing in the find field changes its two parameters and reopens the
    // query.
    journal_->setSql(journalSql(kind, db.isServer()));
    journalSrc_ = new DataSource(QStringLiteral("JournalSr"), journal_, this);
    grid_ = new DBGrid;
    grid_->setObjectName(QStringLiteral("JournalGrid"));
    grid_->setDataSource(journalSrc_);
    grid_->setColumns(journalColumns(kind));
    grid_->setReadOnly(true);
    // The grid's Enter, Insert, F9 and Ctrl+Del are handled in eventFilter(), before the grid sees
    // them.
    grid_->installEventFilter(this);
    // Narrows the journal's own rows, so every column stays shown.
    find_ = new QLineEdit;
    find_->setObjectName(QStringLiteral("JournalFind"));
    find_->setPlaceholderText(isReturnKind(kind) ? QStringLiteral("номер, дата (дд.мм.гггг) или часть наименования (Ctrl+F)")
                                                 : QStringLiteral("номер, дата (дд.мм.гггг) или склад (Ctrl+F)"));
    find_->installEventFilter(this);
    connect(find_, &QLineEdit::textChanged, this, [this] { guarded([&] { applyFind(); }); });
    auto *ctrlF = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(ctrlF, &QShortcut::activated, find_, [this] {
        find_->setFocus();
        find_->selectAll();
    });

    auto *hint = new QLabel(QStringLiteral("Enter — открыть, Ins — новый, Ctrl+Del — удалить, F9 — провести или "
                                           "отменить проведение"));
    auto *open = new QPushButton(QStringLiteral("Открыть"));
    auto *add = new QPushButton(QStringLiteral("Новый"));
    auto *post = new QPushButton(QStringLiteral("Провести / отменить (F9)"));
    connect(open, &QPushButton::clicked, this, &StockJournalForm::openCurrent);
    connect(add, &QPushButton::clicked, this, &StockJournalForm::newDocument);
    connect(post, &QPushButton::clicked, this, &StockJournalForm::togglePosted);

    auto *v = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("Найти:")));
    head->addWidget(find_, 1);
    v->addLayout(head);
    v->addWidget(grid_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(open);
    buttons->addWidget(add);
    buttons->addWidget(post);
    buttons->addStretch(1);
    v->addLayout(buttons);
    v->addWidget(hint);
    // The SQL names both find parameters, so they are given values before the first open.
    setFindParams();
    journal_->open();
}

void StockJournalForm::setFindParams()
{
    const QString text = find_->text().trimmed();
    QDate day = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    // 5.2.2026 fails the two-digit form and is read by this one. Either form yields 2026-02-05,
    // the text dates are stored as. A half-typed 05.02 is no date and is searched as plain text.
    if (!day.isValid())
        day = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
    journal_->setParam(QStringLiteral("FIND"), text);
    journal_->setParam(QStringLiteral("FIND_DATE"), day.isValid() ? QVariant(day.toString(Qt::ISODate)) : QVariant());
}

void StockJournalForm::applyFind()
{
    setFindParams();
    refresh();
}

qint64 StockJournalForm::currentDoc() const
{
    // 0 stands for no document, and the callers test for it before they act.
    return journal_->isEmpty() ? 0 : journal_->fieldByName(u"ID_DOC").asInteger();
}

void StockJournalForm::refresh(qint64 keep)
{
    // Read before the reopen, which loses the current row. A caller that has just made or opened a
    // document passes its key instead.
    const qint64 at = keep ? keep : currentDoc();
    journal_->reopen();
    // The key is looked for row by row. When the document is gone or filtered out, the loop runs
    // to the end and selects nothing in particular.
    if (at)
        for (journal_->first(); !journal_->eof(); journal_->next())
            if (journal_->fieldByName(u"ID_DOC").asInteger() == at)
                break;
}

bool StockJournalForm::eventFilter(QObject *watched, QEvent *event)
{
    // From the find field the arrows and Enter go to the rows found, Esc shows them all again.
    if (watched == find_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        // clear() fires textChanged, which reloads the rows unfiltered; the key then falls through
        // to move the focus to the grid.
        case Qt::Key_Escape: find_->clear(); [[fallthrough]];
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
        case Qt::Key_PageDown: grid_->setFocus(); return true;
        default: break;
        }
    }
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: openCurrent(); return true;
        case Qt::Key_Insert: newDocument(); return true;
        case Qt::Key_F9: togglePosted(); return true;
        case Qt::Key_Delete:
            // Delete without Ctrl is not taken here and goes on to the grid.
            if (k->modifiers() & Qt::ControlModifier) {
                deleteCurrent();
                return true;
            }
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool StockJournalForm::openDocument(qint64 doc)
{
    // The window open before stores what is typed in it first, as «Закрыть» does; refused, it
    // stays with the reason shown and no other opens.
    if (document_ && document_->isVisible()) {
        // accept() goes through StockDocumentForm::done(), which leaves the window visible when
        // storing fails. That is how the refusal is seen on the next line.
        document_->accept();
        if (document_->isVisible())
            return false;
        // Closing the old window fired its finished handler, which moved the list to the old
        // document. This brings it back to the one asked for.
        refresh(doc);
    }
    delete document_;
    // Each opening builds a new form, so no scanned line or pending edit carries over from the
    // document before.
    document_ = new StockDocumentForm(db_, kind_, doc, this);
    // doc is captured by value, because these handlers run long after this call has returned.
    document_->changed = [this, doc] {
        refresh(doc);
        if (stockChanged)
            stockChanged();
    };
    connect(document_, &QDialog::finished, this, [this, doc] {
        refresh(doc);
        grid_->setFocus();
    });
    // show() does not wait for the window to close, so togglePosted() can go on to post in the
    // form just opened.
    document_->show();
    document_->raise();
    document_->activateWindow();
    return true;
}

void StockJournalForm::openCurrent()
{
    if (const qint64 doc = currentDoc())
        openDocument(doc);
}

void StockJournalForm::newDocument()
{
    if (isReturnKind(kind_)) {
        // chooseSource, when set, takes the place of the modal picker. Both answer 0 for no
        // choice, and then no document is made.
        const qint64 source = chooseSource ? chooseSource() : [this] {
            ReturnSourcePicker picker(db_, kind_, this);
            return picker.exec() == QDialog::Accepted ? picker.chosen() : qint64(0);
        }();
        if (!source)
            return;
        guarded([&] {
            const qint64 doc = createReturn(db_, kind_, source, QDate::currentDate());
            // The list gets the new row before the window opens, so the journal already stands on
            // that document.
            refresh(doc);
            openDocument(doc);
        });
        return;
    }
    guarded([&] {
        // The number is picked and used inside one action. The commit comes before the window
        // opens, so the form reads a stored document.
        Database::Action act(db_);
        const QString number = nextDocumentNumber(db_, kind_.docTable, kind_.numberField);
        auto w = db_.prepare(QStringLiteral("SELECT MIN(ID_SKLAD) FROM SKLAD"));
        // MIN over an empty table still yields one row, holding NULL, so value(0) can be read
        // without testing step().
        w.step();
        const QVariant sklad = w.value(0);
        const QDateTime now = QDateTime::currentDateTime();
        QString sql;
        // The three inserts share numbered parameters: 1 is the date, 2 the number, 4 the
        // warehouse. Parameter 3, the time, stands in the stocktaking text alone, so it is bound
        // for that kind alone.
        if (isStocktaking(kind_))
            sql = QStringLiteral("INSERT INTO DOC_INV (DATA_INV, TIME_INV, N_INV, ID_SKLAD, VSE_GROUP) VALUES (?1, ?3, ?2, ?4, '+')");
        else if (isTransfer(kind_))
            sql = QStringLiteral("INSERT INTO DOC_PEREM (DATA_PEREM, N_PEREM, ID_SKLAD) VALUES (?1, ?2, ?4)");
        else
            sql = QStringLiteral("INSERT INTO DOC_SPIS (DATA_SPIS, N_SPIS, ID_SKLAD) VALUES (?1, ?2, ?4)");
        auto st = db_.prepare(sql);
        st.bind(1, now.date().toString(Qt::ISODate));
        st.bind(2, number);
        if (isStocktaking(kind_))
            st.bind(3, now.toString(QStringLiteral("HH:mm")));
        st.bind(4, sklad);
        st.run();
        // Read right after the insert, before another one can change it.
        const qint64 doc = db_.lastInsertRowId();
        act.commit();
        refresh(doc);
        openDocument(doc);
    });
}

void StockJournalForm::deleteCurrent()
{
    const qint64 doc = currentDoc();
    if (!doc)
        return;
    // A posted one is refused at once, not after the question.
    if (!guarded([&] { checkDeletable(db_, kind_, doc); }))
        return;
    // The number and date come from the journal's current row, so the question is put together
    // while the document still exists.
    const QString question = QStringLiteral("Удалить документ «%1» № %2 от %3?")
                                 .arg(kind_.title, journal_->fieldByName(kind_.numberField).asString(),
                                      journal_->fieldByName(kind_.dateField).asString());
    if (!confirmQuestion(question))
        return;
    guarded([&] {
        deleteStockDocument(db_, kind_, doc);
        refresh();
    });
}

void StockJournalForm::togglePosted()
{
    if (const qint64 doc = currentDoc()) {
        // Posting runs through the document window, which holds the question about moved goods and
        // shows the result. A window that refuses to close stops it here.
        if (!openDocument(doc))
            return;
        // The stored state decides here, not the list's column, which may be older than a posting
        // made elsewhere.
        if (isPosted(db_, kind_, doc))
            document_->unpost();
        else
            document_->post();
    }
}

// ---------------------------------------------------------------- the document a return is made from

ReturnSourcePicker::ReturnSourcePicker(Database &db, const StockDocKind &kind, QWidget *parent)
    : QDialog(parent), db_(db), kind_(kind)
{
    setObjectName(QStringLiteral("ReturnSourcePicker"));
    const bool customer = isCustomerReturn(kind);
    setWindowTitle(QStringLiteral("%1: выбор документа %2").arg(kind.title, customer ? QStringLiteral("продажи")
                                                                                      : QStringLiteral("прихода")));
    resize(720, 420);
    filter_ = new QLineEdit;
    filter_->setObjectName(QStringLiteral("SourceFilter"));
    filter_->setPlaceholderText(customer ? QStringLiteral("Номер, дата (дд.мм.гггг) или часть наименования покупателя")
                                         : QStringLiteral("Номер, дата (дд.мм.гггг) или часть наименования поставщика"));
    // The table starts with no rows, and reload() fills its four columns in the order of the
    // labels below.
    list_ = new QTableWidget(0, 4);
    list_->setObjectName(QStringLiteral("SourceList"));
    list_->setHorizontalHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Номер"),
                                      customer ? QStringLiteral("Покупатель") : QStringLiteral("Поставщик"),
                                      QStringLiteral("Сумма")});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    auto *v = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Найти:")));
    row->addWidget(filter_, 1);
    v->addLayout(row);
    v->addWidget(list_, 1);
    v->addWidget(new QLabel(QStringLiteral("Вводите номер, дату или наименование; ↑ ↓ — выбрать, Enter — взять, Esc — отказаться")));
    connect(filter_, &QLineEdit::textChanged, this, &ReturnSourcePicker::reload);
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] {
        if (chosen())
            accept();
    });
    // Both widgets send their keys through eventFilter(), so Enter takes the row from either of
    // them.
    filter_->installEventFilter(this);
    list_->installEventFilter(this);
    // textChanged has not fired yet, so the first list is loaded by hand.
    reload();
    filter_->setFocus();
}

void ReturnSourcePicker::reload()
{
    guarded([&] {
        const std::vector<ReturnSource> found = returnSources(db_, kind_, filter_->text());
        // Sets the exact row count first: surplus rows of a longer earlier result go away, and the
        // loop fills in the rest.
        list_->setRowCount(int(found.size()));
        for (int r = 0; r < int(found.size()); ++r) {
            const ReturnSource &s = found[size_t(r)];
            auto *date = new QTableWidgetItem(s.date.toString(QStringLiteral("dd.MM.yyyy")));
            // The document's key rides on the date cell, and chosen() reads it from there. Moving
            // the date to another column means changing chosen() too.
            date->setData(Qt::UserRole, s.doc);
            list_->setItem(r, 0, date);
            list_->setItem(r, 1, new QTableWidgetItem(s.number));
            list_->setItem(r, 2, new QTableWidgetItem(s.partner));
            auto *sum = new QTableWidgetItem(money(s.sum));
            sum->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            list_->setItem(r, 3, sum);
        }
        // The first row is selected so that Enter takes it without an arrow key.
        if (!found.empty())
            list_->selectRow(0);
    });
}

qint64 ReturnSourcePicker::chosen() const
{
    const int r = list_->currentRow();
    // An empty list has no current row and answers 0, which keeps the dialog open on Enter or a
    // double click.
    if (r < 0 || !list_->item(r, 0))
        return 0;
    return list_->item(r, 0)->data(Qt::UserRole).toLongLong();
}

bool ReturnSourcePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter is consumed even when nothing is chosen, so an empty list does not close the
            // dialog.
            if (chosen())
                accept();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The arrows move the list while the keyboard stays in the filter field. In the list
            // itself they are left to the table.
            if (watched == filter_ && list_->rowCount() > 0) {
                const int step = k->key() == Qt::Key_Up ? -1 : k->key() == Qt::Key_Down ? 1 : k->key() == Qt::Key_PageUp ? -10 : 10;
                // clamp() stops at the ends: from row 3, Page Up gives -7 and selects row 0.
                list_->selectRow(std::clamp(list_->currentRow() + step, 0, list_->rowCount() - 1));
                return true;
            }
            break;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- document

StockDocumentForm::StockDocumentForm(Database &db, const StockDocKind &kind, qint64 doc, QWidget *parent)
    : QDialog(parent), db_(db), kind_(kind), doc_(doc)
{
    setObjectName(QStringLiteral("StockDocument_") + kind.name);
    setWindowTitle(kind.title);
    resize(isReturnKind(kind) ? 1180 : 860, 560); // a return names its original and totals in words
    header_ = new Query(db, QStringLiteral("HeaderQry"), this);
    header_->setSql(QStringLiteral("SELECT * FROM %1 WHERE %2 = :ID").arg(kind.docTable, kind.docKey));
    // Names the table that edits of the header are written to, as the rows come from a query.
    header_->setUpdateTable(kind.docTable);
    header_->setParam(QStringLiteral("ID"), doc);
    headerSrc_ = new DataSource(QStringLiteral("HeaderSr"), header_, this);
    lines_ = new Table(db, QStringLiteral("LinesTable"), kind.lineTable, this);
    lines_->setIndexFields({kind.docKey});
    // Ties the lines to the header row by the document's key, so the grid holds this document's
    // lines.
    lines_->setMasterSource(headerSrc_, kind.docKey);
    linesSrc_ = new DataSource(QStringLiteral("LinesSr"), lines_, this);
    // Both sets of rules are attached before the datasets open, so the first edit already passes
    // through them.
    headerRules();
    lineRules();

    auto *v = new QVBoxLayout(this);
    auto *head = new QGridLayout;
    buildHeader(head);
    v->addLayout(head);

    code_ = new QLineEdit;
    code_->setObjectName(QStringLiteral("CodeField"));
    code_->setPlaceholderText(QStringLiteral("Шифр, штрихкод или часть наименования, Enter — найти или добавить"));
    connect(code_, &QLineEdit::returnPressed, this, [this] {
        const QString text = code_->text().trimmed();
        if (!text.isEmpty())
            pickByCode(text);
    });
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(new QLabel(QStringLiteral("Товар:")));
    codeRow->addWidget(code_, 1);
    if (isReturnKind(kind))
        code_->setPlaceholderText(QStringLiteral("Шифр или часть наименования товара документа, Enter — взять его строку"));
    // fillBtn_ is made for these kinds alone, which is why showPosted() tests it for null.
    if (isStocktaking(kind) || isReturnKind(kind)) {
        fillBtn_ = new QPushButton(QStringLiteral("Заполнить"));
        connect(fillBtn_, &QPushButton::clicked, this, &StockDocumentForm::fill);
        codeRow->addWidget(fillBtn_);
    }
    v->addLayout(codeRow);

    grid_ = new DBGrid;
    grid_->setObjectName(QStringLiteral("LinesGrid"));
    grid_->setDataSource(linesSrc_);
    grid_->setColumns(lineColumns(kind, [this] {
        QMenu menu(this);
        // A customer return offers the two places its goods can go to; the write-off reasons are
        // read from the database each time the menu opens.
        const QStringList choices = isCustomerReturn(kind_) ? QStringList{toStockPlace(), defectPlace()} : writeOffReasons(db_);
        for (const QString &r : choices)
            menu.addAction(r);
        // An empty KUDA counts as the stock place, so that entry is made active for a line with
        // nothing chosen yet.
        if (isCustomerReturn(kind_)) // the arrows start from where the line's goods go now
            for (QAction *a : menu.actions())
                if (a->text() == (lines_->fieldByName(u"KUDA").asString().isEmpty() ? toStockPlace() : lines_->fieldByName(u"KUDA").asString()))
                    menu.setActiveAction(a);
        const QRect cell = grid_->visualRect(grid_->currentIndex());
        if (QAction *a = menu.exec(grid_->viewport()->mapToGlobal(cell.bottomLeft())))
            guarded([&] {
                // The line may already be in edit with a quantity typed. That edit is continued,
                // and the choice is stored together with it.
                if (!lines_->editing())
                    lines_->edit();
                lines_->fieldByName(isCustomerReturn(kind_) ? u"KUDA" : u"PRICHINA").setAsString(a->text());
                // Posted at once, so the line's checks and sums run for a choice from the menu as
                // they do for typing.
                lines_->post();
            });
    }));
    grid_->setPostOnEnter(true);
    grid_->setDeleteQuestion([this] {
        return QStringLiteral("Удалить строку «%1»?").arg(lines_->fieldByName(u"NAME_TOVAR").asString());
    });
    v->addWidget(grid_, 1);
    // Only a return needs the filter: its Insert must pick a line of the original document.
    if (isReturnKind(kind))
        grid_->installEventFilter(this);

    totals_ = new QLabel;
    totals_->setObjectName(QStringLiteral("Totals"));
    totals_->setWordWrap(true);
    state_ = new QLabel;
    QFont bold = state_->font();
    bold.setBold(true);
    state_->setFont(bold);
    postBtn_ = new QPushButton(QStringLiteral("Провести (F9)"));
    unpostBtn_ = new QPushButton(QStringLiteral("Отменить проведение"));
    auto *close = new QPushButton(QStringLiteral("Закрыть"));
    connect(postBtn_, &QPushButton::clicked, this, &StockDocumentForm::post);
    connect(unpostBtn_, &QPushButton::clicked, this, &StockDocumentForm::unpost);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(state_);
    bottom->addWidget(totals_, 1);
    bottom->addWidget(postBtn_);
    bottom->addWidget(unpostBtn_);
    // Ctrl+P, the key the preview prints by: the document's printed forms.
    if (printsForms(kind_)) {
        auto *printBtn = new QPushButton(QStringLiteral("Печать (Ctrl+P)"));
        printBtn->setObjectName(QStringLiteral("PrintButton"));
        connect(printBtn, &QPushButton::clicked, this, &StockDocumentForm::print);
        auto *ctrlP = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
        connect(ctrlP, &QShortcut::activated, this, &StockDocumentForm::print);
        bottom->addWidget(printBtn);
    }
    // The journal of changes is read by the accountant and the administrator only.
    historyBtn_ = new QPushButton(QStringLiteral("История (Ctrl+H)"));
    historyBtn_->setObjectName(QStringLiteral("HistoryButton"));
    connect(historyBtn_, &QPushButton::clicked, this, &StockDocumentForm::history);
    guarded([&] {
        // The disabled button is also the mark history() tests, so Ctrl+H is refused along with
        // the click.
        if (!Privileges::of(db_).canRead(QStringLiteral("JURNAL"))) {
            historyBtn_->setEnabled(false);
            historyBtn_->setToolTip(QStringLiteral("Журнал изменений читают бухгалтер и администратор"));
        }
    });
    bottom->addWidget(historyBtn_);
    bottom->addWidget(close);
    v->addLayout(bottom);
    const QString printKey = !printsForms(kind_) ? QString() : QStringLiteral(", Ctrl+P — печать");
    v->addWidget(new QLabel(isReturnKind(kind)
                                ? QStringLiteral("Enter — дальше и записать строку, Ins — строка документа, Ctrl+Del — удалить, %1"
                                                 "F3 — к полю товара, F9 — провести%2, Ctrl+H — история")
                                      .arg(isCustomerReturn(kind) ? QStringLiteral("Ctrl+Enter — на склад или брак, ") : QString(),
                                           printKey)
                                : QStringLiteral("Enter — дальше и записать строку, Ins — добавить, Ctrl+Del — удалить, "
                                                 "Ctrl+Enter — выбрать причину, F3 — к полю товара, F9 — провести, Ctrl+P — печать, "
                                                 "Ctrl+H — история")));

    // Kept as a replaceable function that post() calls when goods have moved since the count.
    // Fifteen names are listed at most: with 18 moved, 15 are shown and the last line says 3 more.
    askMoved = [this](const QStringList &moved) {
        QMessageBox box(QMessageBox::Question, kind_.title,
                        QStringLiteral("После даты и времени инвентаризации двигались товары:\n%1\n\nВзять новые учётные "
                                       "количества (пересчёт уже учёл это движение) или оставить фактические количества "
                                       "как есть (пересчёт на момент документа)?")
                            .arg(moved.mid(0, 15).join(QLatin1Char('\n')) +
                                 (moved.size() > 15 ? QStringLiteral("\n… и ещё %1").arg(moved.size() - 15) : QString())),
                        QMessageBox::NoButton, this);
        QPushButton *take = box.addButton(QStringLiteral("Взять новые учётные"), QMessageBox::AcceptRole);
        QPushButton *keep = box.addButton(QStringLiteral("Оставить как есть"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        // Enter keeps the counted quantities as they are; taking the new book quantities needs a
        // deliberate choice.
        box.setDefaultButton(keep);
        box.exec();
        if (box.clickedButton() == take)
            return MovedGoods::TakeNewBook;
        if (box.clickedButton() == keep)
            return MovedGoods::KeepCounted;
        // Cancel or Esc. post() takes Ask as the sign to stop with nothing posted.
        return MovedGoods::Ask;
    };

    // A shortcut, so that the key reaches no cell editor of the grid first.
    auto *f9 = new QShortcut(QKeySequence(Qt::Key_F9), this);
    // The choice between posting and unposting is made when the key is pressed, from the header as
    // this window last read it.
    connect(f9, &QShortcut::activated, this, [this] { shownPosted() ? unpost() : post(); });
    auto *find = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(find, &QShortcut::activated, code_, [this] { code_->setFocus(); });

    // Enter belongs to the fields and the grid: no button of the window is pressed by it.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        // By now the layouts have made the buttons children of the window, so findChildren()
        // reaches them. A button added after this loop would be missed.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // Opened after the controls are connected, because their handlers fill boxes and labels from
    // the first row. The header comes first, as the lines follow it as their master.
    header_->open();
    lines_->open();
    // Needs the header open, since it reads the posting mark from it.
    showPosted();
    updateTotals();
    grid_->setFocus();
    // The name is what the eye looks for on a line: it takes the room the grid has; the code
    // column holds a bar code's thirteen digits.
    QTimer::singleShot(0, grid_, [g = grid_] {
        // Delayed until the event loop runs, so these widths come after the window's first layout.
        // max() keeps a code column that is already wider. With the grid as context, the call is
        // dropped if the form is deleted first.
        g->setColumnWidth(0, std::max(g->columnWidth(0), g->fontMetrics().horizontalAdvance(QStringLiteral("0000000000000")) + 12));
        g->setColumnWidth(1, 300);
    });
}

void StockDocumentForm::buildHeader(QGridLayout *g)
{
    // The field name doubles as the object name. A width of 0 leaves the field to the layout.
    auto edit = [this](const QString &field, int width = 0) {
        auto *e = new DBEdit;
        e->setObjectName(field);
        e->setDataSource(headerSrc_);
        e->setDataField(field);
        if (width)
            e->setFixedWidth(width);
        return e;
    };
    auto skladBox = [this](const QString &field) {
        auto *box = new QComboBox;
        box->setObjectName(field);
        auto st = db_.prepare(QStringLiteral("SELECT ID_SKLAD, NAME_SKALD FROM SKLAD ORDER BY ID_SKLAD"));
        while (st.step())
            box->addItem(st.value(1).toString(), st.int64(0));
        // Shows the stored warehouse. findData() gives -1 for an empty header or an unknown key,
        // which leaves the box blank instead of naming a wrong warehouse.
        auto show = [this, box, field] {
            const int i = box->findData(header_->isEmpty() ? QVariant() : header_->fieldByName(field).value());
            box->setCurrentIndex(i);
        };
        connect(header_, &Dataset::currentChanged, box, show);
        // activated fires for the user's choice and not for setCurrentIndex(), so showing a row
        // does not write it back to the header.
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, box, field](int) {
            guarded([&] {
                if (!header_->editing())
                    header_->edit();
                header_->fieldByName(field).setValue(box->currentData());
                if (field == QLatin1String("ID_SKLAD_TO")) // the group chosen belonged to the warehouse before
                    header_->fieldByName(u"ID_KATEG_TO").clear();
                // Stored at once, through the BeforePost checks. The header does not stay in edit
                // after a choice from the list.
                header_->post();
            });
        });
        return box;
    };
    int col = 0;
    // Labels go in row 0 and controls in row 1. col moves on by the span, so after the last call
    // it holds the number of columns used.
    auto add = [&](const QString &label, QWidget *w, int span = 1) {
        g->addWidget(new QLabel(label), 0, col);
        g->addWidget(w, 1, col, 1, span);
        col += span;
    };
    add(QStringLiteral("Дата"), edit(kind_.dateField, 90));
    if (isStocktaking(kind_))
        add(QStringLiteral("Время"), edit(QStringLiteral("TIME_INV"), 60));
    add(QStringLiteral("Номер"), edit(kind_.numberField, 80));
    if (isReturnKind(kind_)) {
        // The client (supplier) and the document come from the original: shown, not typed.
        const bool customer = isCustomerReturn(kind_);
        auto *partner = new QLabel;
        partner->setObjectName(QStringLiteral("Partner"));
        auto *source = new QLabel;
        source->setObjectName(QStringLiteral("Source"));
        // Reads the partner and the original document anew each time the header row changes or is
        // reloaded.
        auto show = [this, partner, source, customer] {
            if (header_->isEmpty())
                return;
            partner->setText(returnPartner(db_, kind_, doc_));
            auto st = db_.prepare(customer ? QStringLiteral("SELECT N_NAKLAD, DATA_SALE FROM DOC_SALE WHERE ID_SALE = ?1")
                                           : QStringLiteral("SELECT N_NAKLAD_PRIHOD, DATE_PRIHOD FROM DOC_PRIH WHERE ID_PRIHOD_DOC = ?1"));
            st.bind(1, header_->fieldByName(customer ? u"ID_SALE" : u"ID_PRIHOD_DOC").value());
            // A missing original shows a dash instead of a number and date.
            source->setText(st.step() ? QStringLiteral("№ %1 от %2").arg(st.value(0).toString(),
                                                                         QDate::fromString(st.value(1).toString().left(10), Qt::ISODate)
                                                                             .toString(QStringLiteral("dd.MM.yyyy")))
                                      : QStringLiteral("—"));
        };
        connect(header_, &Dataset::currentChanged, partner, show);
        // A refresh of the header may keep the same current row, so the reset of the rows is
        // listened to as well.
        connect(header_, &Dataset::rowsReset, partner, show);
        add(customer ? QStringLiteral("Покупатель") : QStringLiteral("Поставщик"), partner);
        add(customer ? QStringLiteral("Продажа") : QStringLiteral("Приход"), source);
        if (customer) {
            money_ = new QCheckBox(QStringLiteral("Вернуть деньги из кассы"));
            money_->setObjectName(QStringLiteral("VOZVRAT_DENEG"));
            auto showMoney = [this] {
                money_->setChecked(!header_->isEmpty() && header_->fieldByName(u"VOZVRAT_DENEG").asString() == QLatin1String("+"));
            };
            connect(header_, &Dataset::currentChanged, money_, showMoney);
            connect(header_, &Dataset::rowsReset, money_, showMoney);
            // clicked answers the user alone; setChecked() in showMoney does not fire it, so
            // showing the header does not write to it.
            connect(money_, &QCheckBox::clicked, this, [this](bool on) {
                const bool done = guarded([&] {
                    checkDraft(db_, kind_, doc_);
                    if (!header_->editing())
                        header_->edit();
                    // The mark is stored as a plus sign or as NULL, and showMoney tests for the
                    // plus.
                    header_->fieldByName(u"VOZVRAT_DENEG").setValue(on ? QVariant(QStringLiteral("+")) : QVariant());
                    header_->post();
                    updateTotals();
                });
                // The box has already flipped by the time of the click, so a refused change has to
                // turn it back to match what is stored.
                if (!done)
                    money_->setChecked(!on);
            });
            add(QString(), money_);
        }
        g->setColumnStretch(col - 1, 1);
        // A return has no warehouse, group or commission fields, so the rest is skipped.
        return;
    }
    sklad_ = skladBox(QStringLiteral("ID_SKLAD"));
    add(isTransfer(kind_) ? QStringLiteral("Со склада") : QStringLiteral("Склад"), sklad_);
    if (isTransfer(kind_)) {
        skladTo_ = skladBox(QStringLiteral("ID_SKLAD_TO"));
        add(QStringLiteral("На склад"), skladTo_);
        // Where a product the destination lacks is made: by default the group of its own name.
        auto *group = new QComboBox;
        group->setObjectName(QStringLiteral("ID_KATEG_TO"));
        // The groups depend on the destination warehouse, so the list is rebuilt when the header
        // row changes or is updated, and not just once.
        auto fillGroups = [this, group] {
            group->clear();
            group->addItem(QStringLiteral("группа того же названия"), QVariant());
            if (header_->isEmpty())
                return;
            auto st = db_.prepare(QStringLiteral("SELECT ID_KATEG, NAME_KATEG FROM \"GROUP\" WHERE ID_SKLAD = ?1 ORDER BY NAME_KATEG, ID_KATEG"));
            st.bind(1, header_->fieldByName(u"ID_SKLAD_TO").value());
            while (st.step())
                group->addItem(st.value(1).toString(), st.int64(0));
            const int i = group->findData(header_->fieldByName(u"ID_KATEG_TO").value());
            // A group that is not set or not in the new list gives -1, shown as entry 0, the group
            // of the same name.
            group->setCurrentIndex(std::max(0, i));
        };
        connect(header_, &Dataset::currentChanged, group, fillGroups);
        connect(header_, &Dataset::rowUpdated, group, fillGroups);
        connect(group, QOverload<int>::of(&QComboBox::activated), this, [this, group](int) {
            guarded([&] {
                if (!header_->editing())
                    header_->edit();
                header_->fieldByName(u"ID_KATEG_TO").setValue(group->currentData());
                header_->post();
            });
        });
        add(QStringLiteral("Группа для новых товаров"), group);
    }
    if (isStocktaking(kind_)) {
        auto *groups = new QComboBox;
        groups->setObjectName(QStringLiteral("VSE_GROUP"));
        groups->addItem(QStringLiteral("все группы"), QStringLiteral("+"));
        groups->addItem(QStringLiteral("отмеченные группы"), QStringLiteral("-"));
        connect(header_, &Dataset::currentChanged, groups, [this, groups] {
            // The comparison yields 1 for a minus sign and 0 otherwise, which are the positions of
            // the two entries. Other values and an empty header show as all groups.
            groups->setCurrentIndex(!header_->isEmpty() && header_->fieldByName(u"VSE_GROUP").asString() == QLatin1String("-"));
        });
        connect(groups, QOverload<int>::of(&QComboBox::activated), this, [this, groups](int) {
            guarded([&] {
                if (!header_->editing())
                    header_->edit();
                header_->fieldByName(u"VSE_GROUP").setValue(groups->currentData());
                header_->post();
            });
        });
        add(QStringLiteral("Группы"), groups);
        add(QStringLiteral("Материально ответственное лицо"), edit(QStringLiteral("MOL")));
    }
    if (!isTransfer(kind_)) {
        g->addWidget(new QLabel(QStringLiteral("Комиссия")), 2, 0);
        // Spans the columns after the label: a stocktaking uses six columns, so the field takes
        // five; a write-off uses three, so it takes two.
        g->addWidget(edit(QStringLiteral("KOMISSIA")), 2, 1, 1, std::max(1, col - 1));
    }
    g->setColumnStretch(col - 1, 1);
}

void StockDocumentForm::headerRules()
{
    // An exception thrown here stops the post, so the stored row stays as it was and the reason
    // goes to whoever asked for the post.
    header_->BeforePost = [this](Dataset &d) {
        // The stored state decides: another workstation may have posted it meanwhile.
        if (isPosted(db_, kind_, doc_))
            throw DataError(QStringLiteral("%1 %2: документ нельзя изменить, пока проведение не отменено")
                                .arg(kind_.title, isReturnKind(kind_) ? QStringLiteral("проведён") : QStringLiteral("проведено")));
        const QDate date = d.fieldByName(kind_.dateField).asDate();
        if (!date.isValid())
            throw DataError(QStringLiteral("%1: не указана дата документа").arg(kind_.title));
        if (!stockDateInRange(date))
            throw DataError(QStringLiteral("%1: дата %2 вне допустимого периода (с 01.01.1950 по 31.12.2049)")
                                .arg(kind_.title, date.toString(QStringLiteral("dd.MM.yyyy"))));
        if (isStocktaking(kind_)) {
            // An empty time is allowed. Anything else must be a real hour and minute, so 25:00 is
            // refused.
            const QString time = d.fieldByName(u"TIME_INV").asString().trimmed();
            if (!time.isEmpty() && !QTime::fromString(time, QStringLiteral("HH:mm")).isValid())
                throw DataError(QStringLiteral("Инвентаризация: время «%1» — часы и минуты, например 18:30").arg(time));
            // The stored date and time are read now, before the post overwrites them. AfterPost
            // could no longer tell whether the moment has changed.
            auto was = db_.prepare(QStringLiteral("SELECT DATA_INV, TIME_INV FROM DOC_INV WHERE ID_INV = ?1"));
            was.bind(1, doc_);
            momentMoved_ = !was.step() || QDate::fromString(was.value(0).toString().left(10), Qt::ISODate) != date ||
                           was.value(1).toString().trimmed() != time;
        }
    };
    // A count moved to another date or time counts against the books of that moment.
    header_->AfterPost = [this](Dataset &) {
        // A change of the number or the commission alone leaves the book quantities as they are.
        if (!isStocktaking(kind_) || !momentMoved_)
            return;
        // Dropped before the recount, so the next post does not repeat it unless the moment
        // changes again.
        momentMoved_ = false;
        refreshBookQuantities(db_, doc_);
        // The book quantities were rewritten past this table, so it has to read them again.
        lines_->refresh();
        updateTotals();
    };
}

void StockDocumentForm::lineRules()
{
    const StockDocKind *k = &kind_;
    // Insert and delete are checked as they start. A changed line is checked in BeforePost, when
    // it is about to be stored.
    auto draft = [this](Dataset &) { checkDraft(db_, kind_, doc_); };
    lines_->BeforeInsert = draft;
    lines_->BeforeDelete = draft;
    lines_->BeforePost = [this, k](Dataset &d) {
        checkDraft(db_, *k, doc_);
        // The range check precedes the arithmetic, so typed values that are not finite or out of
        // range do not reach the sums.
        checkTyped(*k, d);
        const QVariant q = d.fieldByName(k->quantityField).value(), p = d.fieldByName(u"PRICE").value();
        if (isReturnKind(*k)) {
            const QString ref = isCustomerReturn(*k) ? QStringLiteral("ID_TOVAR_SALE") : QStringLiteral("ID_TOVAR_PRIHOD");
            // The line's own key goes along with the key of the original line, so the check can
            // tell this line from others that return the same goods. An empty quantity has nothing
            // to check.
            if (!q.isNull() && q.isValid())
                checkReturnQuantity(db_, *k, doc_, d.fieldByName(k->lineKey).asInteger(), d.fieldByName(ref).asInteger(), q.toDouble());
            QVariant nds, nalog;
            if (isCustomerReturn(*k)) {
                // Empty is accepted; otherwise the text has to be exactly one of the two places.
                const QString place = d.fieldByName(u"KUDA").asString().trimmed();
                if (!place.isEmpty() && place != toStockPlace() && place != defectPlace())
                    throw DataError(QStringLiteral("Куда: «%1» или «%2»").arg(toStockPlace(), defectPlace()));
                nds = d.fieldByName(u"NDS").value();
                nalog = d.fieldByName(u"NALOG").value();
            }
            // For a supplier return both rates are still empty here, so only the plain sum is
            // taken from the result.
            const ReturnLineSums sums = returnLineSums(*k, q, p, nds, nalog);
            d.fieldByName(u"SUMMA").setValue(sums.summa);
            if (isCustomerReturn(*k)) {
                d.fieldByName(u"SUMMA_NDS").setValue(sums.summaNds);
                d.fieldByName(u"SUMMA_NALOG").setValue(sums.summaNalog);
                d.fieldByName(u"ALL_SUMMA").setValue(sums.allSumma);
            }
        } else if (isStocktaking(*k)) {
            // Difference is counted minus book: 7 counted against 10 gives -3, and at a price of
            // 50 the sum is lineSum(-3, 50). A count of 0 is a real count and gives -10, while an
            // empty count leaves both results empty. An empty book quantity counts as 0.
            const QVariant book = d.fieldByName(u"KOLVO_UCH").value();
            const bool none = q.isNull() || !q.isValid();
            d.fieldByName(u"RAZN").setValue(none ? QVariant() : QVariant(q.toDouble() - book.toDouble()));
            d.fieldByName(u"SUMMA_RAZN").setValue(none || p.isNull() ? QVariant() : QVariant(lineSum(q.toDouble() - book.toDouble(), p.toDouble())));
        } else {
            // The sum stays empty until both quantity and price are there, so an unfinished line
            // does not look like one worth nothing.
            d.fieldByName(u"SUMMA").setValue(q.isNull() || p.isNull() ? QVariant() : QVariant(lineSum(q.toDouble(), p.toDouble())));
        }
    };
    // A return's header carries its totals: written with the line, in the same action.
    lines_->AfterPost = [this](Dataset &d) {
        if (isReturnKind(kind_))
            recomputeReturn(db_, kind_, doc_);
        updateTotals();
        // When the line picked through the code field gets its quantity, the keyboard goes back to
        // that field for the next item. Posts of other lines leave the focus where it is.
        if (scannedLine_ && d.currentRowId() == scannedLine_ && !d.fieldByName(kind_.quantityField).isNull()) {
            scannedLine_ = 0;
            // Delayed until the current event is finished, so that the grid completes its own
            // handling of the key before the focus moves.
            QTimer::singleShot(0, code_, [this] { code_->setFocus(); });
        }
    };
    lines_->AfterDelete = [this](Dataset &) {
        if (isReturnKind(kind_))
            recomputeReturn(db_, kind_, doc_);
        updateTotals();
    };
}

// Tells what this window last read, while isPosted() asks the database. Posting and unposting pass
// this value on so that a difference between the two can be noticed.
bool StockDocumentForm::shownPosted() const { return header_->fieldByName(u"PROVEDEN").asString() == u"+"; }

// Sets the window to the header's posting mark. Call it after header_->refresh(), or the buttons
// and fields follow the old state.
void StockDocumentForm::showPosted()
{
    const bool posted = shownPosted();
    state_->setText(posted ? QStringLiteral("Проведён") : QStringLiteral("Не проведён"));
    postBtn_->setEnabled(!posted);
    unpostBtn_->setEnabled(posted);
    // The fill button and the money box exist for some kinds only, hence the null tests.
    if (fillBtn_)
        fillBtn_->setEnabled(!posted);
    if (money_)
        money_->setEnabled(!posted);
    grid_->setReadOnly(posted);
    // The header's fields too, until the posting is taken back.
    for (DBEdit *e : findChildren<DBEdit *>())
        e->setReadOnly(posted || !e->link()->canModify());
}

void StockDocumentForm::updateTotals()
{
    QString text;
    if (isReturnKind(kind_)) {
        const bool customer = isCustomerReturn(kind_);
        // A return's totals are read from its stored header, not added up here. For a supplier
        // return three NULLs stand in for the tax and money columns, so the sum in words stays at
        // index 5 for both kinds.
        auto st = db_.prepare(QStringLiteral("SELECT (SELECT COUNT(*) FROM %1 L WHERE L.%2 = D.%2), D.DOC_SUMMA, %3, D.SUMMA_STRING "
                                             "FROM %4 D WHERE D.%2 = ?1")
                                  .arg(kind_.lineTable, kind_.docKey,
                                       customer ? QStringLiteral("D.DOC_NDS, D.DOC_NALOG, D.VOZVRAT_DENEG") : QStringLiteral("NULL, NULL, NULL"),
                                       kind_.docTable));
        st.bind(1, doc_);
        if (st.step()) {
            text = QStringLiteral("Строк: %1.  Итого %2").arg(st.int64(0)).arg(money(st.value(1).toDouble()));
            if (customer)
                text += QStringLiteral(", в т. ч. НДС %1, НП %2").arg(money(st.value(2).toDouble()), money(st.value(3).toDouble()));
            text += QStringLiteral(" (%1).").arg(st.value(5).toString().trimmed());
            if (customer && st.value(4).toString() == QLatin1String("+"))
                text += QStringLiteral("  Деньги из кассы.");
        }
        totals_->setText(text);
        return;
    }
    if (isStocktaking(kind_)) {
        // Surplus and shortage are summed apart, with shortages turned positive: differences of 2,
        // -3 and an empty one give surplus 2, shortage 3 and three lines. With no matching line
        // SUM is NULL and reads as 0.
        auto st = db_.prepare(QStringLiteral("SELECT SUM(CASE WHEN RAZN > 0 THEN RAZN END), SUM(CASE WHEN RAZN > 0 THEN SUMMA_RAZN END), "
                                             "SUM(CASE WHEN RAZN < 0 THEN -RAZN END), SUM(CASE WHEN RAZN < 0 THEN -SUMMA_RAZN END), "
                                             "COUNT(*) FROM TOV_INV WHERE ID_INV = ?1"));
        st.bind(1, doc_);
        st.step();
        const QLocale ru(QLocale::Russian);
        // Quantities are written with up to 12 significant digits and no trailing zeros, sums with
        // two decimals.
        text = QStringLiteral("Строк: %1.  Излишки: %2 на сумму %3.  Недостача: %4 на сумму %5.")
                   .arg(st.int64(4))
                   .arg(ru.toString(st.value(0).toDouble(), 'g', 12), money(st.value(1).toDouble()),
                        ru.toString(st.value(2).toDouble(), 'g', 12), money(st.value(3).toDouble()));
    } else {
        auto st = db_.prepare(QStringLiteral("SELECT COUNT(*), SUM(KOLVO), SUM(SUMMA) FROM %1 WHERE %2 = ?1").arg(kind_.lineTable, kind_.docKey));
        st.bind(1, doc_);
        st.step();
        text = QStringLiteral("Строк: %1.  Итого на сумму %2.").arg(st.int64(0)).arg(money(st.value(2).toDouble()));
    }
    totals_->setText(text);
}

bool StockDocumentForm::saveHeader()
{
    // A quantity still in its cell editor is written as leaving the cell would write it.
    if (!grid_->commitRow())
        return false;
    // The header goes first: if it is refused, the line is not posted either and the result is
    // false. True means that nothing typed is left unsaved, which the callers rely on before they
    // read or change stored rows.
    return guarded([&] {
        if (header_->editing())
            header_->post();
        if (lines_->editing())
            lines_->post();
    });
}

void StockDocumentForm::fill()
{
    // Filling works on the stored document, so a date or warehouse still being typed has to be
    // saved first.
    if (!saveHeader())
        return;
    guarded([&] {
        if (isReturnKind(kind_))
            fillReturn(db_, kind_, doc_);
        else
            fillStocktaking(db_, doc_);
        // The lines were written straight to the database, so the table reads them again before
        // the totals are shown.
        lines_->refresh();
        updateTotals();
        if (changed)
            changed();
    });
}

void StockDocumentForm::post()
{
    if (!saveHeader())
        return;
    guarded([&] {
        // What the window shows: another workstation's posting since is refused, not taken for ours.
        const bool seen = shownPosted();
        // The first try passes Ask, so goods moved since the count come back in r.moved instead of
        // being settled silently.
        PostOutcome r = postStockDocument(db_, kind_, doc_, MovedGoods::Ask, seen);
        if (!r.posted && !r.moved.isEmpty()) {
            // With no askMoved set the answer stays Ask, and the posting is given up.
            const MovedGoods choice = askMoved ? askMoved(r.moved) : MovedGoods::Ask;
            if (choice == MovedGoods::Ask)
                return;
            // The second try carries the user's choice and the same seen value, so a posting made
            // elsewhere while the question was open is still noticed.
            r = postStockDocument(db_, kind_, doc_, choice, seen);
        }
        // The header is read again before showPosted(), which takes the new state from it.
        header_->refresh();
        lines_->refresh();
        showPosted();
        updateTotals();
        if (changed)
            changed();
    });
}

// The form chosen (from a list when the kind prints several) in the preview, of the document
// as stored once what is being typed is saved.
void StockDocumentForm::print()
{
    if (!saveHeader())
        return;
    if (isReturnKind(kind_)) {
        // The preview has its own enumeration for the two directions of a return, so the kind is
        // translated here.
        const ReturnKind k = kind_.id == StockDocKind::Id::ReturnIn ? ReturnKind::FromCustomer : ReturnKind::ToSupplier;
        guarded([&] { previewReturnForms(db_, k, doc_, findChild<QPushButton *>(QStringLiteral("PrintButton"))); });
        return;
    }
    const std::vector<StockForm> forms = stockFormsOf(kind_);
    if (forms.empty())
        return;
    StockForm chosen = forms.front();
    // A kind with a single form goes straight to the preview; the menu appears for two or more.
    if (forms.size() > 1) {
        QMenu menu(this);
        for (StockForm f : forms)
            menu.addAction(stockFormInfo(f).title)->setData(int(f));
        menu.setActiveAction(menu.actions().front());
        QWidget *at = findChild<QPushButton *>(QStringLiteral("PrintButton"));
        // The menu opens at the print button, or in the middle of the window when there is none.
        QAction *a = menu.exec(at ? at->mapToGlobal(QPoint(0, 0)) : mapToGlobal(rect().center()));
        if (!a)
            return;
        chosen = StockForm(a->data().toInt());
    }
    guarded([&] {
        // Checked before the form is built, so a document that cannot be printed ends with a
        // reason and no preview.
        checkStockFormPrintable(db_, chosen, doc_);
        TStockForm form(db_, chosen, doc_);
        form.preview();
    });
}

void StockDocumentForm::unpost()
{
    if (!saveHeader())
        return;
    guarded([&] {
        // shownPosted() is passed so that unposting starts from the state the user saw, as post()
        // does.
        unpostStockDocument(db_, kind_, doc_, shownPosted());
        header_->refresh();
        lines_->refresh();
        showPosted();
        if (changed)
            changed();
    });
}

void StockDocumentForm::addLine(qint64 idTovar)
{
    if (isStocktaking(kind_)) {
        addStocktakingLine(db_, doc_, idTovar);
    } else {
        // This insert goes straight to the database and fires none of the table's events, so the
        // check that BeforeInsert would make is made here.
        checkDraft(db_, kind_, doc_);
        // Name, code, unit and price are copied from the goods card. The quantity is left empty
        // for the user to type. An unknown key selects nothing, so no line is added.
        auto st = db_.prepare(QStringLiteral("INSERT INTO %1 (%2, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE) SELECT ?1, ID_TOVAR, "
                                             "NAME_TOVAR, SHIFR, ED_IZM, PRICE_PRIH FROM TOVAR WHERE ID_TOVAR = ?2")
                                  .arg(kind_.lineTable, kind_.docKey));
        st.bind(1, doc_);
        st.bind(2, idTovar);
        st.run();
    }
}

void StockDocumentForm::focusQuantity()
{
    // Column 0 is the fallback when the kind's quantity field is not among the columns.
    int qty = 0;
    for (int c = 0; c < grid_->columns().size(); ++c)
        if (grid_->columns()[c].field == kind_.quantityField)
            qty = c;
    grid_->setFocus();
    // The row is the grid's current one, so the table has to stand on the wanted line before this
    // call.
    grid_->setCurrentIndex(grid_->model()->index(grid_->currentIndex().row(), qty));
}

qint64 StockDocumentForm::addSourceLine(qint64 sourceLine)
{
    const qint64 line = addReturnLine(db_, kind_, doc_, sourceLine);
    // The line was written past the table, so the table is read again before moveToRowId() can
    // find it.
    lines_->refresh();
    lines_->moveToRowId(line);
    header_->refresh();
    updateTotals();
    code_->clear();
    focusQuantity();
    // The key goes back to pickByCode(), which marks the line as the one whose quantity is
    // awaited.
    return line;
}

void StockDocumentForm::pickSourceLine()
{
    if (!saveHeader())
        return;
    guarded([&] {
        checkDraft(db_, kind_, doc_);
        QMenu menu(this);
        const QString sold = isCustomerReturn(kind_) ? QStringLiteral("продано") : QStringLiteral("получено");
        // Each entry shows how much the original line held and how much of it has been returned,
        // and carries that line's key.
        for (const ReturnableLine &l : returnableLines(db_, kind_, doc_))
            menu.addAction(QStringLiteral("%1 — %2 %3, возвращено %4")
                               .arg(menuName(menu, l.name), sold, QLocale(QLocale::Russian).toString(l.quantity, 'g', 12),
                                    QLocale(QLocale::Russian).toString(l.returned, 'g', 12)))
                ->setData(l.line);
        if (menu.isEmpty())
            throw DataError(QStringLiteral("%1: в документе, из которого сделан возврат, нет строк").arg(kind_.title));
        menu.setActiveAction(menu.actions().front());
        // The menu opens under the current cell, or in the grid's corner when there are no lines
        // yet.
        const QRect cell = grid_->visualRect(grid_->currentIndex());
        if (QAction *a = menu.exec(grid_->viewport()->mapToGlobal(cell.isValid() ? cell.bottomLeft() : QPoint(0, 0))))
            addSourceLine(a->data().toLongLong());
    });
}

bool StockDocumentForm::eventFilter(QObject *watched, QEvent *event)
{
    // A return's lines come from the original document only: Insert picks one of its lines.
    if (watched == grid_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Insert &&
        isReturnKind(kind_)) {
        // The key is consumed, so the grid does not start a blank line that refers to no line of
        // the original.
        pickSourceLine();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void StockDocumentForm::pickByCode(const QString &text)
{
    if (!saveHeader())
        return;
    if (isReturnKind(kind_)) {
        guarded([&] {
            checkDraft(db_, kind_, doc_);
            QMenu menu(this);
            for (const ReturnableLine &l : returnableLines(db_, kind_, doc_))
                if (l.code == text || l.name.contains(text, Qt::CaseInsensitive))
                    menu.addAction(menuName(menu, l.name))->setData(l.line);
            if (menu.isEmpty())
                throw DataError(QStringLiteral("В документе, из которого сделан возврат, нет товара с шифром или наименованием «%1»")
                                    .arg(text));
            const qint64 line = pickUnder(menu, code_);
            if (!line)
                return;
            // Marked after the line is added and shown, so the next post of it that has a quantity
            // returns the keyboard to the code field.
            scannedLine_ = addSourceLine(line);
        });
        return;
    }
    guarded([&] {
        const qint64 sklad = header_->fieldByName(u"ID_SKLAD").asInteger();
        // Goods belong to a warehouse through their group, so the search is limited to the
        // warehouse in the header. When several goods share a code, the lowest key is taken.
        auto st = db_.prepare(QStringLiteral("SELECT T.ID_TOVAR, T.NAME_TOVAR FROM TOVAR T JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG "
                                             "WHERE G.ID_SKLAD = ?1 AND T.SHIFR = ?2 ORDER BY T.ID_TOVAR"));
        st.bind(1, sklad);
        st.bind(2, text);
        qint64 id = st.step() ? st.int64(0) : 0;
        // Ends the first query before another is run or the line is inserted.
        st.reset();
        if (!id) {
            // Not a code: goods whose names hold the text, picked from a list by the arrows and Enter.
            auto byName = db_.prepare(QStringLiteral("SELECT T.ID_TOVAR, T.NAME_TOVAR FROM TOVAR T JOIN \"GROUP\" G ON G.ID_KATEG = "
                                                     "T.ID_KATEG WHERE G.ID_SKLAD = ?1 AND ru_contains(T.NAME_TOVAR, ?2) = 1 "
                                                     "ORDER BY T.NAME_TOVAR, T.ID_TOVAR LIMIT 30"));
            byName.bind(1, sklad);
            byName.bind(2, text);
            QMenu menu(this);
            while (byName.step())
                menu.addAction(byName.value(1).toString())->setData(byName.int64(0));
            // The name list stops at 30 entries, so a short text may leave goods out; a longer one
            // narrows it.
            if (menu.isEmpty())
                throw DataError(QStringLiteral("На складе нет товара с шифром или наименованием «%1»").arg(text));
            id = pickUnder(menu, code_);
            if (!id)
                return;
        }
        // Goods already on the document lead to their existing line, the one with the lowest key,
        // so entering a code twice does not add a second line.
        auto there = db_.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1 AND ID_TOVAR = ?2 ORDER BY %1")
                                     .arg(kind_.lineKey, kind_.lineTable, kind_.docKey));
        there.bind(1, doc_);
        there.bind(2, id);
        qint64 line = there.step() ? there.int64(0) : 0;
        there.reset();
        if (!line) {
            addLine(id);
            // The statement was reset above and is run again with the same values, now to find the
            // key of the line just added.
            there.bind(1, doc_);
            there.bind(2, id);
            line = there.step() ? there.int64(0) : 0;
        }
        // Order matters: the table must hold the new line before it can move to it, and must stand
        // on it before the quantity cell is chosen by the current row.
        lines_->refresh();
        lines_->moveToRowId(line);
        updateTotals();
        code_->clear();
        // The quantity cell of the line, for the count typed next.
        int qty = 0;
        for (int c = 0; c < grid_->columns().size(); ++c)
            if (grid_->columns()[c].field == kind_.quantityField)
                qty = c;
        grid_->setFocus();
        grid_->setCurrentIndex(grid_->model()->index(grid_->currentIndex().row(), qty));
        // Set last. The following post of this line with a quantity sends the keyboard back to the
        // code field, which gives the rhythm of code, quantity, Enter, next code.
        scannedLine_ = line;
    });
}

namespace {

bool isHistoryKey(const QKeyEvent *k)
{
    // The keypad flag is ignored, but Shift or Alt together with Ctrl makes it another key.
    return k->key() == Qt::Key_H && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

} // namespace

void StockDocumentForm::history()
{
    if (!historyBtn_->isEnabled()) {
        // Thrown inside guarded() so that the refusal is reported in the same way as other errors.
        guarded([] { throw DataError(QStringLiteral("Недостаточно прав: журнал изменений читают бухгалтер и администратор")); });
        return;
    }
    // What is typed and not yet stored is stored first: the history then holds it.
    if (!saveHeader())
        return;
    guarded([&] {
        // One journal window is kept for each document window and used again. It is found by the
        // object name its constructor sets, so the two texts must stay equal. As a child it is
        // deleted with this window.
        auto *form = findChild<ChangeJournalForm *>(QStringLiteral("ChangeJournalForm"), Qt::FindDirectChildrenOnly);
        if (!form)
            form = new ChangeJournalForm(db_, this);
        // The filter is set anew each time, so a reused window drops what the user had chosen in
        // it and shows changes stored since.
        form->showDocument(kind_.docTable, doc_);
        form->show();
        form->raise();
        form->activateWindow();
        form->grid()->setFocus();
    });
}

bool StockDocumentForm::event(QEvent *event)
{
    // Ctrl+H is the main window's «История» too, for the whole program: taken here first, it is
    // this document's history while this window is in front.
    if (event->type() == QEvent::ShortcutOverride && isHistoryKey(static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of a
        // shortcut, and keyPressEvent() then opens the history.
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

void StockDocumentForm::done(int result)
{
    // «Закрыть» stores what is typed in the header or on a line first; refused, the window stays
    // with the reason shown. Esc leaves the header as stored.
    if (result == QDialog::Rejected) {
        if (header_->editing())
            header_->cancel();
    } else if (!saveHeader()) {
        // The base done() is not called, so the window stays visible. The journal's openDocument()
        // tests for that to learn of the refusal.
        return;
    }
    QDialog::done(result);
}

void StockDocumentForm::keyPressEvent(QKeyEvent *event)
{
    if (isHistoryKey(event)) {
        // The second half of the Ctrl+H handling: the press let through by event() arrives here.
        history();
        return;
    }
    // Enter in a header field (it wrote its text into the field and let the key go): the header
    // is stored and the keyboard moves on, as in the lines.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && qobject_cast<DBEdit *>(focusWidget())) {
        // The focus moves on only when the header was stored, so a refused value keeps the
        // keyboard in its field.
        if (saveHeader())
            focusNextChild();
        return;
    }
    // Ctrl+F leads to the goods field, as F3 does.
    if (event->key() == Qt::Key_F && event->modifiers() & Qt::ControlModifier) {
        code_->setFocus();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace varnok
