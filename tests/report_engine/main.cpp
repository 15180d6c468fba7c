#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Number and date formats are compared as a Russian desktop shows them.
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "");
    QApplication app(argc, argv); // fonts for measuring, widgets for the preview
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
