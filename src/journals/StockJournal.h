#pragma once
#include "StockDocuments.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace varnok {

class Database;
class DataSource;
class DBEdit;
class DBGrid;
class Query;
class Table;

// The journal of one warehouse document kind: its documents newest first with the date,
// number, warehouse, whether posted, and the sum; a find field (Ctrl+F) narrowing them to a
// number, a date or a part of the partner's (warehouse's) name, the grid's export. Enter opens
// the document, Insert makes a new one, Ctrl+Delete deletes a draft after a question, F9 posts
// or takes the posting back.
class StockJournalForm : public QWidget {
    Q_OBJECT
public:
    StockJournalForm(Database &db, const StockDocKind &kind, QWidget *parent = nullptr);
    const StockDocKind &kind() const { return kind_; }
    DBGrid *grid() const { return grid_; }
    Query *journal() const { return journal_; }
    // Told after every post, un-post or delete: the goods grids read their stock anew.
    std::function<void()> stockChanged;
    // A return is made from a document: the one chosen (0: none). By default the picker asks.
    std::function<qint64()> chooseSource;

    void openCurrent();
    void newDocument();
    void deleteCurrent();
    void togglePosted();
    void refresh(qint64 keep = 0);
    class StockDocumentForm *document() const { return document_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qint64 currentDoc() const;
    // False when the document open before refused to store what is typed in it.
    bool openDocument(qint64 doc);
    void setFindParams();
    void applyFind();

    Database &db_;
    const StockDocKind &kind_;
    Query *journal_;
    DataSource *journalSrc_;
    DBGrid *grid_;
    QLineEdit *find_;
    class StockDocumentForm *document_ = nullptr;
};

// The document a new return is made from: the sales documents (receipts) newest first, the
// field above narrowing them to a number, a date (дд.мм.гггг) or a part of the client's
// (supplier's) name as it is typed; the arrows move, Enter takes, Esc leaves.
class ReturnSourcePicker : public QDialog {
    Q_OBJECT
public:
    ReturnSourcePicker(Database &db, const StockDocKind &kind, QWidget *parent = nullptr);
    QLineEdit *filter() const { return filter_; }
    QTableWidget *list() const { return list_; }
    qint64 chosen() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reload();

    Database &db_;
    const StockDocKind &kind_;
    QLineEdit *filter_;
    QTableWidget *list_;
};

// One document: its header, its lines in the sales tab's grid (Enter moves on and posts the
// line, Insert adds one, Ctrl+Delete asks), a code or scanner field that finds the line or
// adds the product, «Заполнить» for a stocktaking, F9 or «Провести» to post, the totals.
class StockDocumentForm : public QDialog {
    Q_OBJECT
public:
    StockDocumentForm(Database &db, const StockDocKind &kind, qint64 doc, QWidget *parent = nullptr);
    qint64 doc() const { return doc_; }
    Query *header() const { return header_; }
    Table *lines() const { return lines_; }
    DBGrid *grid() const { return grid_; }
    QLineEdit *codeField() const { return code_; }
    QLabel *totals() const { return totals_; }
    // The question when goods moved after the count; the window asks by a message box.
    std::function<MovedGoods(const QStringList &moved)> askMoved;
    std::function<void()> changed; // posted, un-posted, filled

    void fill();
    void post();
    void unpost();
    // Ctrl+P: the preview of the document's printed form, chosen from a list if it has several.
    void print();
    // The code (or a scanned code) typed in the code field: its line, or a new line for it.
    void pickByCode(const QString &code);
    void updateTotals();
    // A return: the original document's lines to pick one from (Insert in the grid).
    void pickSourceLine();
    QCheckBox *moneyBack() const { return money_; }
    // «История» (Ctrl+H): the journal of changes of this document, its header's and its lines'.
    void history();
    QPushButton *historyButton() const { return historyBtn_; }

    void done(int result) override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader(QGridLayout *grid);
    void headerRules();
    void lineRules();
    void showPosted();
    // Whether the document is posted as this window last read it.
    bool shownPosted() const;
    void addLine(qint64 idTovar);
    // Adds the line and makes it current; returns the return's new line.
    qint64 addSourceLine(qint64 sourceLine);
    void focusQuantity();
    bool saveHeader();

    Database &db_;
    const StockDocKind &kind_;
    qint64 doc_;
    Query *header_;
    DataSource *headerSrc_;
    Table *lines_;
    DataSource *linesSrc_;
    DBGrid *grid_;
    QLineEdit *code_;
    QLabel *totals_, *state_;
    QComboBox *sklad_, *skladTo_ = nullptr;
    QPushButton *fillBtn_ = nullptr, *postBtn_, *unpostBtn_, *historyBtn_;
    QCheckBox *money_ = nullptr;
    bool momentMoved_ = false; // the header being stored moves a stocktaking's date or time
    // The line the code field (a scanner) went to: once its quantity is in, the keyboard goes
    // back to the code field for the next code.
    qint64 scannedLine_ = 0;
};

} // namespace varnok
