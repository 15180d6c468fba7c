#include "FieldInput.h"
#include "DataError.h"
#include "Field.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QValidator>

namespace varnok::fieldinput {

QChar dateSeparator()
{
    const QString fmt = QLocale().dateFormat(QLocale::ShortFormat);
    for (QChar c : fmt)
        if (!c.isLetter())
            return c;
    return QLatin1Char('.');
}

QString inputMask(const FieldDef &def)
{
    if (def.type != FieldType::Date || def.editMask.isEmpty())
        return {};
    const QString sep = dateSeparator() == QLatin1Char('\\') ? QStringLiteral("\\\\") : QString(dateSeparator());
    return QStringLiteral("99") + sep + QStringLiteral("99") + sep + QStringLiteral("9999;_");
}

namespace {

// Holds a string field to its width in characters. The line edit's own limit counts UTF-16
// units, so it would cut a character outside the basic plane in half at the last position.
class WidthValidator : public QValidator {
public:
    WidthValidator(int width, QObject *parent) : QValidator(parent), width_(width) {}
    State validate(QString &input, int &) const override
    {
        return fieldtext::cutToWidth(input, width_).size() == input.size() ? Acceptable : Invalid;
    }
    void fixup(QString &input) const override { input = fieldtext::cutToWidth(input, width_); }

private:
    int width_;
};

// A masked date takes a year of two figures or of four. The mask types over what is there, so a
// year begun at its first figure is typed whole: the figures of the old year after it go, and
// "01.02.80" typed over "16.01.2025" is 1980, not the year 8025.
class YearEntry : public QObject {
public:
    using QObject::QObject;
    static constexpr int yearStart = 6; // dd.MM.yyyy
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *e = qobject_cast<QLineEdit *>(object);
        if (!e || event->type() != QEvent::KeyPress || e->inputMask().isEmpty() || e->hasSelectedText())
            return false;
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // The cursor stands before the separator once the month is typed, or after it.
        const int at = e->cursorPosition();
        if (text.size() != 1 || !text.at(0).isDigit() || (at != yearStart && at != yearStart - 1))
            return false;
        const QString kept = e->text().left(yearStart);
        e->setText(kept);
        e->setCursorPosition(yearStart);
        return false;
    }
};

} // namespace

bool prepare(QLineEdit *edit, const FieldDef &def)
{
    const QString mask = inputMask(def);
    edit->setInputMask(mask);
    static const QString yearEntry = QStringLiteral("varnokYearEntry");
    if (!mask.isEmpty() && !edit->findChild<QObject *>(yearEntry, Qt::FindDirectChildrenOnly)) {
        auto *filter = new YearEntry(edit);
        filter->setObjectName(yearEntry);
        edit->installEventFilter(filter);
    }
    if (auto *old = dynamic_cast<const WidthValidator *>(edit->validator()))
        const_cast<WidthValidator *>(old)->deleteLater();
    edit->setValidator(nullptr);
    if (def.type == FieldType::String && def.size > 0) {
        edit->setMaxLength(2 * def.size); // every character may take two units
        edit->setValidator(new WidthValidator(def.size, edit));
    } else {
        edit->setMaxLength(32767);
    }
    return !mask.isEmpty();
}

QString editText(const FieldDef &def, const QVariant &value)
{
    if (inputMask(def).isEmpty())
        return fieldtext::edit(def, value);
    // The mask holds the whole year: the editor shows it whole.
    if (!value.isValid() || value.isNull())
        return {};
    return value.toDate().toString(QStringLiteral("dd.MM.yyyy")).replace(QLatin1Char('.'), dateSeparator());
}

QString normalise(const FieldDef &def, const QString &typed)
{
    QString text = typed;
    if (!inputMask(def).isEmpty()) {
        bool anyDigit = false;
        for (QChar c : text)
            anyDigit = anyDigit || c.isDigit();
        if (!anyDigit)
            return {};
        text.replace(dateSeparator(), QLatin1Char('.'));
    }
    if (def.type != FieldType::String && def.type != FieldType::Memo)
        fieldtext::parse(def, text); // refuses what the field cannot hold
    return text;
}

QString withLabel(const QString &message, const FieldDef &def, const QString &label)
{
    const QString shown = label.trimmed();
    if (shown.isEmpty() || def.name.isEmpty())
        return message;
    QString out = message;
    for (const QString &lead : {QStringLiteral("для поля "), QStringLiteral("поле ")})
        out.replace(lead + def.name, lead + QStringLiteral("«") + shown + QStringLiteral("»"));
    return out;
}

QString normalise(const FieldDef &def, const QString &typed, const QString &label)
{
    try {
        return normalise(def, typed);
    } catch (const DataError &e) {
        throw DataError(withLabel(e.message(), def, label), e.kind(), e.detail());
    }
}

} // namespace varnok::fieldinput
