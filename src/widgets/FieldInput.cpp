#include "FieldInput.h"
#include "Field.h"

#include <QLineEdit>
#include <QValidator>
#include <QLocale>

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
    return QStringLiteral("99") + sep + QStringLiteral("99") + sep + QStringLiteral("99;_");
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

} // namespace

bool prepare(QLineEdit *edit, const FieldDef &def)
{
    const QString mask = inputMask(def);
    edit->setInputMask(mask);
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
    QString text = fieldtext::edit(def, value);
    if (!inputMask(def).isEmpty() && dateSeparator() != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), dateSeparator());
    return text;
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

} // namespace varnok::fieldinput
