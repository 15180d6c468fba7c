#pragma once
#include <QObject>
#include <QString>
#include <functional>

namespace varnok {

class DBGrid;

// Type-ahead for a list that is not being edited: letters typed go to the first row whose
// text in the current column begins with them (a code column is searched by code), whatever
// the case, «ё» read as «е». A pause of a second starts a new search. Rows are read page by
// page only as far as the row found.
class TypeAhead : public QObject {
    Q_OBJECT
public:
    // Installs itself on the grid, which owns it.
    static TypeAhead *install(DBGrid *grid);

    QString typed() const { return typed_; }
    // True while the letters typed last begin no row (a beep said so); a pause or a row
    // moved to ends it.
    bool missing() const;
    static constexpr qint64 pauseMs = 1000;
    // The clock in milliseconds; tests put their own in place to stand for a pause.
    std::function<qint64()> clock;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    explicit TypeAhead(DBGrid *grid);
    bool type(const QString &text);
    int findFrom(int row, int column, const QString &folded) const;

    DBGrid *grid_;
    QString typed_;
    qint64 last_ = 0;
    int lastFound_ = 0;
    bool missing_ = false;
    int missRow_ = -1; // the row current when the miss was heard
};

} // namespace varnok
