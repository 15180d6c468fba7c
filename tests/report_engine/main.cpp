#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "LocaleCheck.h"

int main(int argc, char **argv)
{
    // Number and date formats are compared as a Russian desktop shows them.
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "");
    QApplication app(argc, argv); // fonts for measuring, widgets for the preview
    if (!varnok::testing::useEnvironmentLocale())
        return 1;
    // What the preview remembers goes to a folder of this run, never the user's settings.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
