#pragma once
#include <QDateEdit>

namespace varnok {

// The date field of a report period, shown and typed in one form, dd.MM.yyyy (day and month
// in the system's order), with the keyboard in it or not: digits fill the day, the month and
// the year as they are typed (29 February before the year is typed stays the 29th), a figure
// typed at a whole section (after End or an arrow) replaces it, a separator typed after a
// section the last digit completed does not skip the next one, and a two-digit year is read in
// the window the grids use. The arrows step the section under the cursor. The field is as wide
// as the longest text it can show.
class PeriodEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit PeriodEdit(QWidget *parent = nullptr);

    QString shownFormat() const { return typed_; }
    QString typedFormat() const { return typed_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent *event) override;

private:
    int widestText(const QString &format) const;
    void takeShortYear();
    void keepTypedDay();

    QString typed_;
    bool advanced_ = false; // the last digit completed its section and moved on
    int typedDay_ = 0;      // the day as typed, before the field cut it to its month
    mutable QSize hint_;
};

} // namespace varnok
