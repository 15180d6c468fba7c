#pragma once
// A varnok-cli command run in-process, its exit code returned and what it printed kept.
// The test links varnok_cli itself; this header only spares each fixture the same streams.
#include "Cli.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace varnok::testing {

inline int runCli(const QStringList &args, QString &out, QString &err)
{
    out.clear();
    err.clear();
    QTextStream o(&out), e(&err);
    cli::Output io{o, e};
    const int rc = cli::dispatch(args, io);
    o.flush();
    e.flush();
    return rc;
}

} // namespace varnok::testing
