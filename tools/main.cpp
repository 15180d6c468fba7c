// varnok-cli: creates, fills and checks the database of the folder that VARNOK_DB names.
// The program itself never creates a table; this tool is the only place that does.
#include "Cli.h"
#include "Field.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

// The tool's stderr carries its own Russian messages, which a user or a script reads. Qt's
// warnings (a runtime folder not set, a painter that could not start) would only mix English
// noise into them, so they are dropped; Qt's critical and fatal messages still get through.
static void qtMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

int main(int argc, char **argv)
{
    qInstallMessageHandler(qtMessage);
    // Printing measures text, which needs fonts and so a GUI application; with no platform
    // given it runs offscreen, so it needs no display. The reports are made by their windows,
    // which are widgets (never shown).
    std::unique_ptr<QCoreApplication> app;
    const bool pages = argc > 1 && (std::strcmp(argv[1], "print") == 0 || std::strcmp(argv[1], "report") == 0);
    if (pages) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Qt has set the C library's locale from the environment; libraries that format numbers
    // with printf (the workbook writer) must still write 123456.79. Our own numbers go by QLocale.
    std::setlocale(LC_NUMERIC, "C");
    varnok::fieldtext::useRussianWhereNoLocaleIsSet();
    QTextStream out(stdout), err(stderr);
    varnok::cli::Output io{out, err};
    const int rc = varnok::cli::dispatch(app->arguments().mid(1), io);
    out.flush();
    err.flush();
    return rc;
}
