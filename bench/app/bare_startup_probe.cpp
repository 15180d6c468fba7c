// The floor under the program's start-up: the same process work without the program — a
// QApplication, the start-up's SQL on the same file, an empty main window shown on the same
// display — ending at that window's first paint, as the program's own probe does.
#include "BareStartupSql.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sqlite3.h>
#include <string>

namespace {

struct FirstPaint : QObject {
    QObject *window = nullptr;
    bool seen = false;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o == window && !seen) {
            seen = true;
            timespec ts;
            clock_gettime(CLOCK_MONOTONIC, &ts);
            timespec cpu;
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
            std::printf("shown %lld cpu %lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec,
                        (long long)cpu.tv_sec * 1000000000LL + cpu.tv_nsec);
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }
};

bool runStartupSql()
{
    const char *alias = std::getenv("VARNOK_DB");
    const std::string file = std::string(alias ? alias : ".") + "/varnok.sqlite";
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const bool ok = varnok::bench::runBareStartupSql(db);
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int, char *argv[])
{
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (!runStartupSql())
        return 3;
    QMainWindow window;
    window.resize(1024, 768);
    FirstPaint probe;
    probe.window = &window;
    app.installEventFilter(&probe);
    window.show();
    app.exec();
    return probe.seen ? 0 : 2;
}
