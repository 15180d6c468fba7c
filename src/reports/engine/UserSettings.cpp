#include "UserSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace varnok::report {
namespace {

// Named here rather than taken from the application object, so the tool and the tests
// find the same file the program writes.
QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("varnok"), QStringLiteral("varnok"));
}

} // namespace

QVariant userSetting(const QString &key, const QVariant &fallback) { return store().value(key, fallback); }

void setUserSetting(const QString &key, const QVariant &value)
{
    store().setValue(key, value);
}

QString rememberedFolder(const QString &dialog)
{
    const QString last = userSetting(QStringLiteral("folders/") + dialog).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    // A Documents folder that is not there would come up as the file's name in the dialog.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void rememberFolder(const QString &dialog, const QString &chosenFile)
{
    if (!chosenFile.isEmpty())
        setUserSetting(QStringLiteral("folders/") + dialog, QFileInfo(chosenFile).absolutePath());
}

} // namespace varnok::report
