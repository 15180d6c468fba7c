#pragma once
#include <QFrame>
#include <QPixmap>

namespace varnok {

// The picture of the splash window and the About box: a warehouse with its goods, 161 x 142.
QPixmap varnokPicture();

// The left panel of both windows: a lowered bevel around the picture, shown at its natural
// size from the top-left corner and cut off at the right and bottom.
class PicturePanel : public QFrame {
    Q_OBJECT
public:
    explicit PicturePanel(QWidget *parent = nullptr);
};

} // namespace varnok
