#pragma once
#include <QWidget>

namespace varnok {

// A window whose contents come later: it has its caption and its place in the creation order,
// and it is shown and hidden like the real window will be.
class PlaceholderForm : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Interactive, Report };
    PlaceholderForm(const QString &caption, Kind kind, QWidget *parent = nullptr);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace varnok
