/*
 * Builds one-column picker grids and writes a picker's choice into a dataset as one database
 * action.
 */
#include "PickerSupport.h"
#include <QLineEdit> // before DBGrid.h, which keeps a pointer to its editor
#include "DBGrid.h"
#include "Dataset.h"
#include "ErrorBox.h"

namespace varnok::pickers {

DBGrid *grid(const char *name, const QString &field, const QString &title)
{
    auto *g = new DBGrid;
    g->setObjectName(QString::fromLatin1(name));
    g->setColumns({GridColumn(field, title)});
    return g;
}

bool writeAndPost(Dataset &target, const std::function<void(Dataset &)> &write)
{
    return guarded([&] {
        Database::Action act(target.database());
        if (!target.editing())
            target.edit();
        write(target);
        // The post comes before the commit, so an exception from write or post leaves the action
        // uncommitted.
        target.post();
        act.commit();
    });
}

} // namespace varnok::pickers
