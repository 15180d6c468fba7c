/*
 * Sets up an empty captioned window, 420 x 300 for Interactive and 600 x 400 otherwise.
 */
#include "PlaceholderForm.h"

namespace varnok {

PlaceholderForm::PlaceholderForm(const QString &caption, Kind kind, QWidget *parent) : QWidget(parent), kind_(kind)
{
    setWindowTitle(caption);
    resize(kind == Kind::Interactive ? QSize(420, 300) : QSize(600, 400));
}

} // namespace varnok
