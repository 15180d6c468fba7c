#pragma once
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QPixmap>

class QPainter;

namespace varnok {

inline constexpr QSize pictureSize{161, 142};

// The picture of the splash window and the About box: a warehouse with its goods, 161 x 142.
QPixmap varnokPicture();

// Paints the same picture in those units onto any device; scaled, it makes the program's icon.
void paintVarnokPicture(QPainter &p);

// The picture as a square icon of n x n pixels: it fills the width, centred, rounded corners.
QImage varnokIconImage(int n);
// The program's window icon, in the sizes a desktop asks for.
QIcon varnokIcon();

// The left panel of both windows: a lowered bevel around the picture, shown at its natural
// size from the top-left corner and cut off at the right and bottom.
class PicturePanel : public QFrame {
    Q_OBJECT
public:
    explicit PicturePanel(QWidget *parent = nullptr);
};

} // namespace varnok
