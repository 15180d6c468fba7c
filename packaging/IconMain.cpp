// varnok-icon FOLDER SIZE...: renders the program's picture as square icons,
// FOLDER/<N>x<N>/apps/varnok.png, the layout of the hicolor icon theme.
#include "Picture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

int main(int argc, char **argv)
{
    // Text in the picture needs fonts, so a GUI application, but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: varnok-icon FOLDER SIZE...\n");
        return 2;
    }
    for (const QString &arg : args.mid(1)) {
        bool ok = false;
        const int n = arg.toInt(&ok);
        if (!ok || n < 8 || n > 1024) {
            std::fprintf(stderr, "varnok-icon: bad size %s\n", qPrintable(arg));
            return 2;
        }
        const QImage image = varnok::varnokIconImage(n);
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args.front()).arg(n);
        if (!QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/varnok.png"))) {
            std::fprintf(stderr, "varnok-icon: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
