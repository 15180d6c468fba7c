#pragma once
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

class QLabel;

namespace varnok {

class Database;
class DBGrid;

// The books' lock date shown on the main window's pages before the user types: rows dated in
// the closed period are read-only in their lists, a closed document's lines as a whole, and a
// note says «Период закрыт по …» while such a row is current. The database refuses those writes
// whatever the window shows; this spares the user typing what would be refused.
class ClosedPeriods : public QObject {
    Q_OBJECT
public:
    explicit ClosedPeriods(QObject *parent = nullptr) : QObject(parent) {}

    // A list of dated rows (documents, cash days, money entries) by its date field, and the
    // lists of the current row's lines.
    void watch(DBGrid *dated, const QString &dateField, QList<DBGrid *> lines, QLabel *note);
    // The lock date read again (a page turned to, the firm's window closed): `db` the books'.
    void reread(Database &db);
    QDate lockDate() const { return lock_; }

private:
    struct Watched {
        DBGrid *dated;
        QString dateField;
        QList<DBGrid *> lines;
        QLabel *note;
    };
    QString closedText(DBGrid *dated, const QString &dateField, int row) const;
    void show(const Watched &w) const;

    QList<Watched> watched_;
    QDate lock_;
};

} // namespace varnok
