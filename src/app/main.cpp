#include "Application.h"
#include "CommandLine.h"
#include "Field.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>
#include <cstdio>

int main(int argc, char *argv[])
{
    // --help and --version answer before QApplication exists, so they work without a display.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    {
        QTextStream out(stdout), err(stderr);
        if (const auto rc = varnok::answerCommandLine(args, out, err))
            return *rc;
    }
    // Qt sees the program name only: no argument of the command line reaches it.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    // Qt has set the C library's locale from the environment; libraries that format numbers
    // with printf (the workbook writer) must still write 123456.79. Our own numbers go by QLocale.
    std::setlocale(LC_NUMERIC, "C");
    varnok::fieldtext::useRussianWhereNoLocaleIsSet();
    QApplication::setQuitOnLastWindowClosed(false); // the main window's closing ends the program
    QTranslator qtbase;
    if (qtbase.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtbase);
    varnok::applyProgramLook();
    return varnok::runProgram();
}
