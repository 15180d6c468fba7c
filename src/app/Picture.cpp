/*
 * Draws one warehouse scene with plain QPainter calls and serves it as a window icon and as a
 * framed panel, so no image file is loaded. The drawing routine works in fixed picture
 * coordinates; the icon path scales the painter around it, while the panel shows it at its natural
 * size. Both end in a QPixmap, so a QGuiApplication must exist first.
 */
#include "Picture.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace varnok {

namespace {

// Leaves its own pen and brush set on the painter, so a caller must set both again before drawing
// anything else.
void box(QPainter &p, QRectF r, QColor c)
{
    p.setPen(QPen(c.darker(160), 1));
    p.setBrush(c);
    p.drawRect(r);
    p.setPen(QPen(c.darker(130), 1));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.top() + 3), QPointF(r.right(), r.top() + 3));
}

} // namespace

// Later shapes cover earlier ones, so the order runs from back to front. The save and restore pair
// hands the painter back with its pen, brush, font and hints unchanged.
void paintVarnokPicture(QPainter &p)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, 142);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(0.6, QColor(180, 210, 240));
    sky.setColorAt(1, QColor(200, 200, 190));
    p.fillRect(QRectF(0, 0, pictureSize.width(), pictureSize.height()), sky);

    // The ground and the warehouse with its pitched roof.
    p.fillRect(QRectF(0, 112, 161, 30), QColor(120, 110, 95));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(176, 58, 46));
    QPainterPath roof;
    roof.moveTo(10, 50);
    roof.lineTo(80, 16);
    roof.lineTo(150, 50);
    roof.closeSubpath();
    p.drawPath(roof);
    p.setBrush(QColor(225, 215, 190));
    p.setPen(QPen(QColor(120, 100, 80), 1));
    p.drawRect(QRectF(20, 50, 120, 64));
    // The open gate, dark inside, with stacked boxes.
    p.setBrush(QColor(60, 55, 50));
    p.drawRect(QRectF(48, 66, 64, 48));
    // Each box ends at y = 96 + 18 = 114, the gate's lower edge (66 + 48); the upper two end at
    // 96, resting on this row.
    box(p, QRectF(52, 96, 18, 18), QColor(205, 160, 95));
    box(p, QRectF(71, 96, 18, 18), QColor(190, 145, 80));
    box(p, QRectF(90, 96, 18, 18), QColor(205, 160, 95));
    box(p, QRectF(61, 78, 18, 18), QColor(215, 175, 110));
    box(p, QRectF(80, 78, 18, 18), QColor(200, 155, 90));
    // Boxes outside by the gate, and the name board.
    box(p, QRectF(118, 98, 22, 16), QColor(190, 145, 80));
    box(p, QRectF(122, 84, 16, 14), QColor(215, 175, 110));
    p.setBrush(QColor(30, 70, 130));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(50, 53, 60, 11));
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Arial"));
    // A pixel size follows the painter's scale, not the device's DPI, so the name keeps fitting
    // its board in icons.
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(50, 53, 60, 11), Qt::AlignCenter, QStringLiteral("ВАРНОК"));
    p.restore();
}

QImage varnokIconImage(int n)
{
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal scale = qreal(n) / pictureSize.width();
    const qreal height = pictureSize.height() * scale;
    // Centres the picture vertically: at 161 by 142, n = 64 gives a height of about 56.4 and a top
    // of 3.8, with transparent bands above and below.
    const qreal top = (n - height) / 2;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, top, n, height), n * 0.1, n * 0.1);
    // Set before the translate and scale, because the outline is in icon pixels.
    p.setClipPath(outline);
    p.translate(0, top);
    p.scale(scale, scale);
    paintVarnokPicture(p);
    return image;
}

QIcon varnokIcon()
{
    // The title bar and the task bar draw a window's icon at 16 to 64 pixels, and every window
    // sends all of its sizes to the display; larger pictures come from the installed icon theme.
    QIcon icon;
    for (int n : {16, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(varnokIconImage(n)));
    return icon;
}

QPixmap varnokPicture()
{
    // Starts uninitialised; the sky fill covers all of it.
    QPixmap pm(pictureSize);
    QPainter p(&pm);
    paintVarnokPicture(p);
    p.end();
    return pm;
}

PicturePanel::PicturePanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setFixedSize(161, 141);
    auto *image = new QLabel(this);
    // The 2-pixel frame on each side leaves 161 - 4 by 141 - 4; a larger pixmap loses its right
    // and bottom edges.
    image->setGeometry(2, 2, 157, 137);
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image->setPixmap(varnokPicture());
}

} // namespace varnok
