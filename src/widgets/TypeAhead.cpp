#include "TypeAhead.h"
#include "DBGrid.h"
#include "TextSearch.h"
#include <QLineEdit> // before DBGrid.h, which keeps a pointer to its editor

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>

namespace varnok {

TypeAhead *TypeAhead::install(DBGrid *grid) {
    auto *t = new TypeAhead(grid);
    grid->installEventFilter(t);
    // A list typed into by letters is not walked cell by cell: Tab goes on to the next control.
    grid->setTabKeyNavigation(false);
    return t;
}

TypeAhead::TypeAhead(DBGrid *grid)
    : QObject(grid)
    , grid_(grid) {
    setObjectName(QStringLiteral("TypeAhead"));
    clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

bool TypeAhead::eventFilter(QObject *object, QEvent *event) {
    if (object != grid_ || event->type() != QEvent::KeyPress)
        return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    if (ke->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return false; // shortcuts are not typing
    // An open cell editor has the keys itself: the grid sees them only when nothing is edited.
    const QString text = ke->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    return type(text);
}

int TypeAhead::findFrom(int row, int column, const QString &folded) const {
    DBGridModel *model = grid_->gridModel();
    for (;; ++row) {
        if (row >= model->rowCount()) {
            if (!model->canFetchMore({}))
                return -1;
            model->fetchMore({});
            if (row >= model->rowCount())
                return -1;
        }
        const QString cell = model->data(model->index(row, column), Qt::DisplayRole).toString();
        if (searchFold(cell).startsWith(folded))
            return row;
    }
}

bool TypeAhead::missing() const {
    return missing_ && grid_->currentIndex().row() == missRow_ && clock() - last_ < pauseMs;
}

bool TypeAhead::type(const QString &text) {
    Dataset *ds = grid_->dataset();
    DBGridModel *model = grid_->gridModel();
    if (!ds || !ds->active() || model->columnCount() == 0)
        return false;
    const qint64 now = clock();
    const bool fresh = typed_.isEmpty() || now - last_ >= pauseMs;
    if (fresh && text.trimmed().isEmpty())
        return false; // a space alone is no search
    last_ = now;
    typed_ = fresh ? text : typed_ + text;
    if (fresh)
        lastFound_ = 0;
    const int column = std::max(0, grid_->currentIndex().column());
    // The first row beginning with a longer text is never above the first one beginning
    // with its start.
    const int row = findFrom(lastFound_, column, searchFold(typed_));
    if (row < 0) {
        // Nothing begins so: the row stays, the letters are kept for the next.
        if (!missing()) {
            QApplication::beep();
            missing_ = true;
            missRow_ = grid_->currentIndex().row();
        }
        return true;
    }
    missing_ = false;
    lastFound_ = row;
    grid_->setCurrentIndex(model->index(row, column));
    return true;
}

} // namespace varnok
