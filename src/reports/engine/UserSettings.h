#pragma once
#include <QString>
#include <QVariant>

namespace varnok::report {

// What the program remembers of the user between runs (folders of the file dialogs, the
// preview's size and zoom, the printer chosen last), kept by QSettings in the desktop's
// standard place for the user's configuration. None of it is accounting data, so none of it
// goes into the database.
QVariant userSetting(const QString &key, const QVariant &fallback = {});
void setUserSetting(const QString &key, const QVariant &value);

// The folder a file dialog opens in: the last one used with that dialog, or the user's
// Documents folder the first time (and when the remembered one is gone), the home folder
// where there is no Documents folder.
QString rememberedFolder(const QString &dialog);
// Remembers the folder of a file the user has just chosen in that dialog.
void rememberFolder(const QString &dialog, const QString &chosenFile);

} // namespace varnok::report
