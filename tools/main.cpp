// varnok-cli: creates, fills and checks the database of the folder that VARNOK_DB names.
// The program itself never creates a table; this tool is the only place that does.
#include "Cli.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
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
    QTextStream out(stdout), err(stderr);
    varnok::cli::Output io{out, err};
    const int rc = varnok::cli::dispatch(app->arguments().mid(1), io);
    out.flush();
    err.flush();
    return rc;
}
