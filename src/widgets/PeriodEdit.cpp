#include "PeriodEdit.h"
#include "Field.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionSpinBox>

namespace varnok {

namespace {

// The system's short date with two-digit day and month and a four-digit year: the form
// accountants type dates in.
QString periodFiguresFormat(const QLocale &locale)
{
    QString f = locale.dateFormat(QLocale::ShortFormat);
    static const QRegularExpression day(QStringLiteral("d+")), month(QStringLiteral("M+")),
        year(QStringLiteral("y+"));
    f.replace(day, QStringLiteral("dd"));
    f.replace(month, QStringLiteral("MM"));
    f.replace(year, QStringLiteral("yyyy"));
    return f;
}

} // namespace

PeriodEdit::PeriodEdit(QWidget *parent)
    : QDateEdit(parent), typed_(periodFiguresFormat(locale()))
{
    // One form, with the keyboard in the field or not: what is typed is what is shown.
    setDisplayFormat(typed_);
    setCalendarPopup(false);
    // The earliest date the field allows: with it a year begun with a 0 («03») is unfinished
    // rather than refused, so it can be read as a two-digit year when the field is left.
    setMinimumDate(QDate(100, 1, 1));
}

bool PeriodEdit::focusNextPrevChild(bool next)
{
    // Tab goes on to the next control as from any field; the day, month and year are reached
    // by typing and by Left and Right.
    return QAbstractSpinBox::focusNextPrevChild(next);
}

int PeriodEdit::widestText(const QString &format) const
{
    // Every month with every weekday, the widest digit in every place a figure can stand.
    const QFontMetrics fm(fontMetrics());
    QChar wide = u'0';
    for (char16_t c = u'1'; c <= u'9'; ++c)
        if (fm.horizontalAdvance(QChar(c)) > fm.horizontalAdvance(wide))
            wide = QChar(c);
    int w = 0;
    for (QDate d(2028, 1, 1); d.year() == 2028; d = d.addDays(1)) {
        QString text = locale().toString(d, format);
        for (QChar &c : text)
            if (c.isDigit())
                c = wide;
        w = std::max(w, fm.horizontalAdvance(text));
    }
    return w;
}

QSize PeriodEdit::sizeHint() const
{
    if (hint_.isValid())
        return hint_;
    ensurePolished();
    // A blank's room after the text and the cursor's, as the spin boxes leave.
    const int text = widestText(typed_) + fontMetrics().horizontalAdvance(u' ') + 2;
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    hint_ = style()->sizeFromContents(QStyle::CT_SpinBox, &opt, QSize(text, lineEdit()->sizeHint().height()), this);
    return hint_;
}

void PeriodEdit::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        hint_ = QSize();
    QDateEdit::changeEvent(event);
}

QSize PeriodEdit::minimumSizeHint() const { return sizeHint(); }

void PeriodEdit::focusInEvent(QFocusEvent *event)
{
    advanced_ = false;
    typedDay_ = 0;
    QDateEdit::focusInEvent(event);
}

void PeriodEdit::focusOutEvent(QFocusEvent *event)
{
    takeShortYear();
    keepTypedDay();
    QDateEdit::focusOutEvent(event); // takes what was typed
    advanced_ = false;
    typedDay_ = 0;
}

void PeriodEdit::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool digit = text.size() == 1 && text.at(0).isDigit();
    const bool separator = text.size() == 1 && (text.at(0).isPunct() || text.at(0).isSpace());
    if (separator && displayFormat() == typed_) {
        // A separator closes the section and goes to the next one («1.11.1998»), unless the
        // last digit closed it already («5.3.2003»: the 5 closed the day, the dot is its own).
        if (!advanced_ && currentSectionIndex() + 1 < sectionCount())
            setSelectedSection(sectionAt(currentSectionIndex() + 1));
        advanced_ = false;
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        takeShortYear();
        keepTypedDay();
    }
    // A figure typed where the cursor stands at the edge of a whole section (after End, Home,
    // an arrow) starts that section anew, as over a section lit: no Backspace first.
    if (digit && !lineEdit()->hasSelectedText() && currentSection() != NoSection) {
        const int i = currentSectionIndex();
        const QString whole = sectionText(currentSection());
        const int full = currentSection() == YearSection ? 4 : 2;
        if (whole.size() >= full) {
            setSelectedSection(sectionAt(i));
            typedDay_ = 0;
        }
    }
    const Section before = currentSection();
    QDateEdit::keyPressEvent(event);
    advanced_ = digit && currentSection() != before;
    if (displayFormat() != typed_)
        return;
    if (digit && before == DaySection)
        typedDay_ = sectionText(DaySection).toInt();
    else if (!digit && !separator && !enter)
        typedDay_ = 0; // an arrow or a deletion: the day is the user's to step now
    if (digit && before == YearSection)
        keepTypedDay();
}

void PeriodEdit::keepTypedDay()
{
    // The field cuts a day its month lacks in the year it holds at the time (29 February,
    // typed before the leap year): once the year makes the day good, the day typed comes back.
    if (typedDay_ <= 0 || date().day() == typedDay_)
        return;
    const QDate typed(date().year(), date().month(), typedDay_);
    if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate())
        setDate(typed);
}

void PeriodEdit::takeShortYear()
{
    // A year typed in two figures, as in the grids: 03 is 2003, 98 is 1998. The field alone
    // would take it for an unfinished year and put the old date back.
    if (displayFormat() != typed_)
        return;
    QString text = lineEdit()->text();
    int pos = lineEdit()->cursorPosition();
    if (validate(text, pos) == QValidator::Acceptable)
        return;
    bool ok = false;
    const QDate d = fieldtext::parseDate(text, &ok);
    if (ok && d >= minimumDate() && d <= maximumDate())
        setDate(d);
}

} // namespace varnok
