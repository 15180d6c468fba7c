// The main of the widget tests: a QApplication in the Russian locale, kept alive when a window closes.
#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include "LocaleCheck.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!varnok::testing::useEnvironmentLocale())
        return 1;
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
