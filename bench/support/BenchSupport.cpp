/*
 * Supplies the benches with demo books and the machine's load; books are built by running the
 * command-line tool, and a failed step ends the whole bench.
 */
#include "BenchSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>

namespace varnok::bench {

QString bigDemoFolder(const QTemporaryDir &tmp)
{
    const QByteArray env = qgetenv("VARNOK_BENCH_DB");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    auto cliEnv = QProcessEnvironment::systemEnvironment();
    // Set in the children's environment only; the bench's own stays as it was.
    cliEnv.insert(QStringLiteral("VARNOK_DB"), tmp.path());
    // The order matters: init makes the books that demo fills.
    for (const QStringList &args : {QStringList{"init"}, QStringList{"demo", "--big"}}) {
        QProcess p;
        p.setProcessEnvironment(cliEnv);
        p.start(QStringLiteral(VARNOK_CLI), args);
        p.waitForFinished(-1);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            qFatal("varnok-cli %s failed: %s", qPrintable(args.join(' ')), p.readAllStandardError().constData());
    }
    // The caller must keep tmp alive while it uses the books.
    return tmp.path();
}

double loadAverage()
{
    double one = 0;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1)
            one = 0;
        std::fclose(f);
    }
    return one;
}

} // namespace varnok::bench
