#include "FieldInput.h"
#include "Field.h"

#include <QLineEdit>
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

bool prepare(QLineEdit *edit, const FieldDef &def)
{
    const QString mask = inputMask(def);
    edit->setInputMask(mask);
    if (def.type == FieldType::String && def.size > 0)
        edit->setMaxLength(def.size);
    else
        edit->setMaxLength(32767);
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
