/*
 * Builds the window that browses the change journal, with filter controls above a read-only grid
 * and a row count and export buttons below it. Control goes through apply(), which turns the
 * controls into a JournalFilter, reopens the query with it, makes a new find bar and counts the
 * rows. Query, count and find bar take their conditions from that same filter. The chosen user's
 * name travels apart from the SQL as the SCOPE value, so each of the three has to be given it.
 * showDocument() presets the controls for one document and then takes the same path.
 */
#include "ChangeJournal.h"

#include "DBGrid.h"
#include "DataSource.h"
#include "Database.h"
#include "ErrorBox.h"
#include "FindBar.h"
#include "GridExport.h"
#include "PeriodEdit.h"
#include "Query.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

namespace varnok {

namespace {

// The order matters: the constructor sets column widths by index, so a column inserted here needs
// its width inserted at the same place there.
QVector<GridColumn> columns()
{
    GridColumn id(QStringLiteral("ID_JURNAL"), QStringLiteral("№"), true);
    id.alignment = Qt::AlignRight | Qt::AlignVCenter;
    GridColumn row(QStringLiteral("ID_ZAPIS"), QStringLiteral("Запись"), true);
    row.alignment = id.alignment;
    GridColumn doc(QStringLiteral("ID_DOC"), QStringLiteral("Документ"), true);
    doc.alignment = id.alignment;
    return {id,
            GridColumn(QStringLiteral("STAMP"), QStringLiteral("Время"), true),
            GridColumn(QStringLiteral("USER_NAME"), QStringLiteral("Пользователь"), true),
            GridColumn(QStringLiteral("RAB_MESTO"), QStringLiteral("Рабочее место"), true),
            GridColumn(QStringLiteral("TABLICA"), QStringLiteral("Таблица"), true),
            row,
            doc,
            GridColumn(QStringLiteral("DEISTVIE"), QStringLiteral("Действие"), true),
            GridColumn(QStringLiteral("IZMENENIA"), QStringLiteral("Изменения"), true)};
}

} // namespace

ChangeJournalForm::ChangeJournalForm(Database &db, QWidget *parent) : QWidget(parent), db_(db)
{
    setObjectName(QStringLiteral("ChangeJournalForm"));
    setWindowTitle(QStringLiteral("Журнал изменений"));
    setWindowFlag(Qt::Window);
    resize(1000, 560);

    rows_ = new Query(db, QStringLiteral("JurnalQry"), this);
    source_ = new DataSource(QStringLiteral("JurnalSr"), rows_, this);
    grid_ = new DBGrid;
    grid_->setObjectName(QStringLiteral("JurnalGrid"));
    grid_->setDataSource(source_);
    grid_->setColumns(columns());
    grid_->setReadOnly(true);

    period_ = new QCheckBox(QStringLiteral("&Период с"));
    period_->setChecked(true);
    from_ = new PeriodEdit;
    from_->setObjectName(QStringLiteral("JurnalFrom"));
    to_ = new PeriodEdit;
    to_->setObjectName(QStringLiteral("JurnalTo"));
    const QDate today = QDate::currentDate();
    from_->setDate(today.addDays(-30));
    to_->setDate(today);
    user_ = new QComboBox;
    user_->setObjectName(QStringLiteral("JurnalUser"));
    table_ = new QComboBox;
    table_->setObjectName(QStringLiteral("JurnalTable"));
    table_->addItem(QStringLiteral("все таблицы"), QString());
    // With a closed database the list keeps just its first entry, whose empty data means no table
    // filter. The other entries carry the bare table name, which filter() and showDocument() look
    // for.
    for (const JournaledTable &t : journaledTables())
        if (db.isOpen())
            table_->addItem(QStringLiteral("%1 (%2)").arg(t.title, t.table), t.table);
    doc_ = new QLineEdit;
    doc_->setObjectName(QStringLiteral("JurnalDoc"));
    // Twelve digits at most fit a qint64, so filter() can convert the text without overflow.
    doc_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,12}")), doc_));
    doc_->setPlaceholderText(QStringLiteral("любой"));
    doc_->setMaximumWidth(90);
    auto *show = new QPushButton(QStringLiteral("По&казать"));
    show->setDefault(false);
    connect(show, &QPushButton::clicked, this, [this] { guarded([&] { apply(); }); });
    connect(period_, &QCheckBox::toggled, this, [this](bool on) {
        from_->setEnabled(on);
        to_->setEnabled(on);
    });
    // Enter in any filter field shows the rows it asks for.
    for (QWidget *w : std::initializer_list<QWidget *>{period_, from_, to_, user_, table_, doc_})
        w->installEventFilter(this);

    auto label = [](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text);
        l->setBuddy(buddy);
        return l;
    };
    auto *filters = new QGridLayout;
    filters->addWidget(period_, 0, 0);
    filters->addWidget(from_, 0, 1);
    filters->addWidget(label(QStringLiteral("п&о"), to_), 0, 2);
    filters->addWidget(to_, 0, 3);
    filters->addWidget(label(QStringLiteral("По&льзователь:"), user_), 0, 4);
    filters->addWidget(user_, 0, 5);
    filters->addWidget(label(QStringLiteral("&Таблица:"), table_), 1, 0);
    filters->addWidget(table_, 1, 1, 1, 3);
    filters->addWidget(label(QStringLiteral("&Документ №:"), doc_), 1, 4);
    filters->addWidget(doc_, 1, 5);
    filters->addWidget(show, 1, 6);
    filters->setColumnStretch(7, 1);

    auto *xlsx = new QPushButton(QStringLiteral("В &Excel…"));
    auto *csv = new QPushButton(QStringLiteral("В &CSV…"));
    connect(xlsx, &QPushButton::clicked, this, [this] { exportGridAs(grid_, GridFile::Xlsx); });
    connect(csv, &QPushButton::clicked, this, [this] { exportGridAs(grid_, GridFile::Csv); });
    // Asked once, while the window is built: a grid writer registered later leaves these buttons
    // disabled here.
    xlsx->setEnabled(gridWriterRegistered());
    csv->setEnabled(gridWriterRegistered());
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("JurnalCount"));

    auto *v = new QVBoxLayout(this);
    v->addLayout(filters);
    // An empty place above the grid. makeFindBar() puts each new bar into it, so it must exist
    // before the first apply().
    findPlace_ = new QVBoxLayout;
    v->addLayout(findPlace_);
    v->addWidget(grid_, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(count_, 1);
    bottom->addWidget(xlsx);
    bottom->addWidget(csv);
    v->addLayout(bottom);
    v->addWidget(new QLabel(QStringLiteral("Журнал только пополняется: его записи нельзя изменить или удалить. "
                                           "Ctrl+F — поиск по изменениям и пользователю.")));
    setTabOrder(period_, from_);
    setTabOrder(from_, to_);
    setTabOrder(to_, user_);
    setTabOrder(user_, table_);
    setTabOrder(table_, doc_);
    setTabOrder(doc_, show);
    // Runs after the controls, the count label and the find place are made, because it reads or
    // fills all of them.
    apply();
    // Widths for what the columns hold, whatever the first rows shown: the changes take the rest.
    const QFontMetrics fm(grid_->font());
    const int pad = 16;
    const int widths[] = {fm.horizontalAdvance(QStringLiteral("0000000")), fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")),
                          fm.horizontalAdvance(QStringLiteral("Пользователь")), fm.horizontalAdvance(QStringLiteral("Рабочее место")),
                          fm.horizontalAdvance(QStringLiteral("PRICH_SPIS")), fm.horizontalAdvance(QStringLiteral("Запись")),
                          fm.horizontalAdvance(QStringLiteral("Документ")), fm.horizontalAdvance(QStringLiteral("добавление"))};
    // Eight widths for nine columns: indexes 0 to 7 are set, and index 8, the changes, is left
    // alone.
    for (int c = 0; c < int(std::size(widths)); ++c)
        grid_->setColumnWidth(c, widths[c] + pad);
}

bool ChangeJournalForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps Enter from going on to the field or the window after the rows are
    // shown.
    if (event->type() == QEvent::KeyPress && watched != grid_) {
        const int k = static_cast<QKeyEvent *>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            guarded([&] { apply(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

JournalFilter ChangeJournalForm::filter() const
{
    JournalFilter f;
    // With the box cleared, both dates keep the defaults of JournalFilter.
    if (period_->isChecked()) {
        f.from = from_->date();
        f.to = to_->date();
    }
    f.user = user_->currentData().toString();
    const QString table = table_->currentData().toString();
    if (!table.isEmpty()) {
        // A lines table chosen by itself has a header, so it is filtered alone.
        const JournaledTable *t = journaledTable(table);
        // A document's header stands for the whole document: its lines with it.
        f.tables = t && t->header.isEmpty() && !t->doc.isEmpty() ? documentTables(t->table) : QStringList{table};
    }
    // An empty field converts to 0, the value that stands for no document number.
    f.doc = doc_->text().toLongLong();
    return f;
}

void ChangeJournalForm::fillUsers()
{
    // The choice is remembered by name, as clear() drops it and positions may shift when users are
    // added. A name no longer listed falls back to the first entry, all users.
    const QString was = user_->currentData().toString();
    user_->clear();
    user_->addItem(QStringLiteral("все"), QString());
    for (const QString &u : journalUsers(db_))
        user_->addItem(u, u);
    const int at = user_->findData(was);
    user_->setCurrentIndex(at < 0 ? 0 : at);
}

void ChangeJournalForm::makeFindBar()
{
    // The find bar looks among the rows the filters let through: its scope is made anew with them.
    if (find_) {
        find_->clear();
        delete find_;
    }
    const JournalFilter f = filter();
    FindScope scope{QStringLiteral("JURNAL"), QStringLiteral("IZMENENIA"), QStringLiteral("USER_NAME"),
                    journalCondition(f), {}, {}, {}, {}};
    // The name is copied into the lambda, because f ends with this function while the bar keeps
    // the lambda.
    if (!f.user.isEmpty())
        scope.scopeValue = [user = f.user] { return QVariant(user); };
    find_ = new FindBar(grid_, std::move(scope));
    find_->field()->setPlaceholderText(QStringLiteral("текст изменений или пользователь (Ctrl+F)"));
    findPlace_->addWidget(find_);
    if (isVisible())
        find_->show(); // now, not when the layout gets to it: Ctrl+F works at once
}

void ChangeJournalForm::apply()
{
    // Comes before filter(), which reads the current entry of the list rebuilt here.
    fillUsers();
    const JournalFilter f = filter();
    rows_->close();
    // SCOPE is set below just when a user is chosen, so the value of the previous run must not
    // stay behind.
    rows_->clearParams();
    rows_->setSql(journalSelect(f, true));
    if (!f.user.isEmpty())
        rows_->setParam(QStringLiteral("SCOPE"), f.user);
    sealJournal(db_);
    rows_->open();
    makeFindBar();
    // Counted by a statement of its own under the same condition, so the number does not depend on
    // the rows the grid has loaded.
    auto n = db_.prepare(QStringLiteral("SELECT count(*) FROM \"JURNAL\"") +
                         (journalCondition(f).isEmpty() ? QString() : QStringLiteral(" WHERE ") + journalCondition(f)));
    if (!f.user.isEmpty())
        n.bind(QStringLiteral("SCOPE"), f.user);
    count_->setText(n.step() ? QStringLiteral("Записей: %1").arg(n.value(0).toLongLong()) : QString());
}

void ChangeJournalForm::showDocument(const QString &headerTable, qint64 doc)
{
    const JournaledTable *t = journaledTable(headerTable);
    setWindowTitle(t ? QStringLiteral("История: %1 № %2").arg(t->title).arg(doc) : QStringLiteral("Журнал изменений"));
    // Clearing the period and the user first keeps an earlier choice from hiding part of the
    // document's history.
    period_->setChecked(false);
    user_->setCurrentIndex(0);
    // findData() gives -1 for a table not listed, and max() turns that into entry 0, all tables. A
    // header table found here is widened to its lines by filter().
    table_->setCurrentIndex(std::max(0, table_->findData(headerTable)));
    doc_->setText(QString::number(doc));
    apply();
}

} // namespace varnok
