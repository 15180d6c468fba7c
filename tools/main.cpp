// varnok-cli: creates, fills and checks the database of the folder that VARNOK_DB names.
// The program itself never creates a table; this tool is the only place that does.
#include "Cli.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    varnok::cli::Output io{out, err};
    const int rc = varnok::cli::dispatch(app.arguments().mid(1), io);
    out.flush();
    err.flush();
    return rc;
}
