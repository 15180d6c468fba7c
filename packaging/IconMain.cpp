// varnok-icon FOLDER SIZE...: renders the program's picture as square icons,
// FOLDER/<N>x<N>/apps/varnok.png, the layout of the hicolor icon theme.
#include "Picture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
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
        QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The picture is wider than tall: it fills the width, centred, with rounded corners.
        const qreal scale = qreal(n) / varnok::pictureSize.width();
        const qreal height = varnok::pictureSize.height() * scale;
        const qreal top = (n - height) / 2;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(0, top, n, height), n * 0.1, n * 0.1);
        p.setClipPath(outline);
        p.translate(0, top);
        p.scale(scale, scale);
        varnok::paintVarnokPicture(p);
        p.end();
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args.front()).arg(n);
        if (!QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/varnok.png"))) {
            std::fprintf(stderr, "varnok-icon: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
