// The program's own start-up, ending as soon as the main window has been painted for the
// first time; prints the monotonic clock at that moment for the bench that started it.
#include "Application.h"
#include "Forms.h"
#include "MainForm.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <ctime>

namespace {
struct FirstPaint : QObject {
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o == static_cast<QObject *>(varnok::MainForm) && !seen) {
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
    bool seen = false;
};
} // namespace

int main(int, char *argv[])
{
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTranslator qtbase;
    if (qtbase.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtbase);
    varnok::applyProgramLook();
    FirstPaint probe;
    app.installEventFilter(&probe);
    const int rc = varnok::runProgram();
    return probe.seen ? rc : 2;
}
