#include <QApplication>
#include <gtest/gtest.h>

#include "LocaleCheck.h"

int main(int argc, char **argv)
{
    // Amounts and dates are compared as a Russian desktop prints them.
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "");
    QApplication app(argc, argv); // fonts for measuring, widgets for the preview's save
    if (!varnok::testing::useEnvironmentLocale())
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
