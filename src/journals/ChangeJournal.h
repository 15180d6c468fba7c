#pragma once
#include "Journal.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace varnok {

class Database;
class DataSource;
class DBGrid;
class FindBar;
class PeriodEdit;
class Query;

// «Журнал изменений»: who changed what and when, newest first, filtered by period, user,
// table and document; the find bar looks for a text in the changes or a user; the grid's
// export writes what is shown to a workbook or a CSV file. Read only: the journal is never
// changed from the program.
class ChangeJournalForm : public QWidget {
    Q_OBJECT
public:
    explicit ChangeJournalForm(Database &db, QWidget *parent = nullptr);

    // The filter the controls say.
    JournalFilter filter() const;
    // Shows the rows the controls ask for (the users' list read anew).
    void apply();
    // «История»: every row of one document, its header's and its lines', of any date.
    void showDocument(const QString &headerTable, qint64 doc);

    DBGrid *grid() const { return grid_; }
    FindBar *findBar() const { return find_; }
    Query *rows() const { return rows_; }
    QCheckBox *periodBox() const { return period_; }
    PeriodEdit *fromEdit() const { return from_; }
    PeriodEdit *toEdit() const { return to_; }
    QComboBox *userBox() const { return user_; }
    QComboBox *tableBox() const { return table_; }
    QLineEdit *docEdit() const { return doc_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillUsers();
    void makeFindBar();

    Database &db_;
    Query *rows_;
    DataSource *source_;
    DBGrid *grid_;
    FindBar *find_ = nullptr;
    QVBoxLayout *findPlace_;
    QCheckBox *period_;
    PeriodEdit *from_, *to_;
    QComboBox *user_, *table_;
    QLineEdit *doc_;
    QLabel *count_;
};

} // namespace varnok
