#pragma once
#include "DBGridModel.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <QLineEdit>
#include <QList>
#include <functional>

namespace varnok {

class DBGrid;

// The grid's in-place editor: the field's edit text, typed through its entry mask, with the
// column's ellipsis button at the right.
class DBGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DBGridDelegate(DBGrid *grid);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    QLineEdit *currentEditor() const { return editor_; }
    void closeCurrent(bool commit);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    DBGrid *grid_;
    mutable QPointer<QLineEdit> editor_;
};

// A data grid over a data source, with the keyboard of the grids users know: cells edit in
// place, Down below the last row or Insert adds a row, Ctrl+Delete deletes after a question,
// Esc cancels, Ctrl+Enter or the ellipsis runs the column's button, and, where the window
// asks for it, Enter writes the cell and posts the row (a new row nobody typed into is not
// stored: Enter opens its cell instead). Tab and Shift+Tab go from cell to cell
// and on to the next or previous row at a row's end, and never out of the grid (Ctrl+Tab
// leaves it). Moving to another row posts a modified row; a new row left untouched is dropped
// on leaving it or the grid. The frame shows whether the keyboard is in the grid, the current
// row is tinted, and an open cell looks like the editor it is.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    // The focus still moves while the view's own parts go: no call reaches a grid half gone.
    ~DBGrid() override;
    using QTableView::edit;

    void setDataSource(DataSource *src);
    DataSource *dataSource() const { return model_->dataSource(); }
    Dataset *dataset() const { return model_->dataset(); }
    void setColumns(QVector<GridColumn> columns);
    const QVector<GridColumn> &columns() const { return model_->columns(); }
    void setReadOnly(bool on) { model_->setReadOnly(on); }
    bool isReadOnly() const { return model_->isReadOnly(); }
    void setRowLock(DBGridModel::RowLock lock) { model_->setRowLock(std::move(lock)); }
    void addRowLock(DBGridModel::RowLock lock) { model_->addRowLock(std::move(lock)); }
    void setWritesRefused(bool on) { model_->setWritesRefused(on); }
    // The Enter rule: the edited cell is written and the dataset posted.
    void setPostOnEnter(bool on) { postOnEnter_ = on; }
    bool postOnEnter() const { return postOnEnter_; }
    int selectedIndex() const { return currentIndex().column(); } // the selected column
    DBGridModel *gridModel() const { return model_; }
    QRect buttonRect(const QModelIndex &index) const;
    bool isCurrentRow(int row) const { return currentIndex().row() == row; }
    // True while the keyboard is in the grid or in its cell editor: the grid's frame shows it.
    bool hasFocusInside() const;

    // The question Ctrl+Delete asks, naming what goes; by default the current row's first cell.
    void setDeleteQuestion(std::function<QString()> question) { deleteQuestion_ = std::move(question); }
    QString deleteQuestion() const;
    // Columns a key typed does not open (reference names that a stray key must not rename): F2
    // or Enter opens them. The text typed goes to aside, where given (a find bar), else nowhere.
    void setTypedAside(QList<int> columns, std::function<void(QKeyEvent *)> aside = {});

    // Keyboard commands, also reached from the in-place editor.
    void runButton(int column);
    // The column Ctrl+Enter runs: the current one; on a new row the first with a button.
    int buttonColumn() const;
    void enterPressed();
    void escapePressed();
    void insertPressed();
    void deletePressed();
    void refreshPressed(); // F5: the rows as stored now
    // The row being typed written as leaving it would write it (the open cell, then the row; a
    // new row nobody typed into dropped), before a command that reads what is stored. False
    // when that was refused: the error box has said why.
    bool commitRow();
    void startEditing(QLineEdit *editor);

protected:
    bool event(QEvent *e) override;
    void paintFocusFrame();
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override; // GridExport.cpp
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void showEvent(QShowEvent *event) override; // sizes the columns read while hidden

private:
    void followDataset();
    void moveDatasetTo(int row);
    void appendRow();
    void tabPressed(bool forward);
    void focusMoved(QWidget *old, QWidget *now);
    bool untouchedNewRow() const;
    // The current row's lock reason shown, when it has one and nothing is being typed.
    bool refuseLockedRow();
    // Runs a user action as guarded() does, its message naming fields by their column titles.
    bool labelled(const std::function<void()> &action);
    void sizeColumns();
    // The widest text of a column's rows [first, last); figures are measured by their shape.
    int widestText(int column, int first, int last, bool figures = false) const;
    void fitFigures(int first, int last);

    DBGridModel *model_;
    DBGridDelegate *delegate_;
    std::function<QString()> deleteQuestion_;
    QList<int> asideColumns_;
    std::function<void(QKeyEvent *)> aside_;
    bool postOnEnter_ = false;
    bool following_ = false;
    bool resetting_ = false;
    bool sized_ = false;
    bool figuresPending_ = false; // rows read while hidden, their figures not yet fitted
    int lastColumn_ = 0;
};

} // namespace varnok
