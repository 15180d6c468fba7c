#pragma once
#include "DataSource.h"
#include "Dataset.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class QCheckBox;
class QLineEdit;
class QScrollBar;

namespace varnok {

// A scrolling list of panels over a data source, one panel per row: the row's name and a check
// box bound to its selection mark. Ticking writes "Y", clearing writes "N"; the row is moved to
// and left in edit, as a data-aware check box leaves it, so the window's own post (or moving
// to another row) stores it. Clicking a panel makes its row the current one. The names are
// shown, never typed over: the mark is the list's only input. The list is one Tab stop; the
// arrows, Page Up/Down, Home and End move its current row and Space ticks it.
class SelectionList : public QWidget {
    Q_OBJECT
public:
    SelectionList(QString nameField, QString markField, int visibleRows, QWidget *parent = nullptr);
    void setDataSource(DataSource *src);
    DataSource *dataSource() const { return src_; }
    int visibleRows() const { return int(panels_.size()); }
    int topRow() const { return top_; }
    // The panel showing row topRow() + i.
    QLineEdit *nameEdit(int i) const { return panels_.at(size_t(i)).name; }
    QCheckBox *checkBox(int i) const { return panels_.at(size_t(i)).mark; }
    // What a click on the panel of a dataset row does.
    void setMark(int row, bool on);

protected:
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct Panel {
        QWidget *box;
        QLineEdit *name;
        QCheckBox *mark;
    };
    Dataset *dataset() const;
    bool goTo(int row); // settles the current row and moves; false when refused
    QVariant value(int row, const QString &field) const;
    void refresh();
    void readTo(int rows);
    void followCurrent();

    QString nameField_, markField_;
    QPointer<DataSource> src_;
    std::vector<Panel> panels_;
    QScrollBar *bar_;
    int top_ = 0;
    bool refreshing_ = false;
};

} // namespace varnok
