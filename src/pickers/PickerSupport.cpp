#include "PickerSupport.h"
#include <QLineEdit> // before DBGrid.h, which keeps a pointer to its editor
#include "DBGrid.h"
#include "Dataset.h"
#include "ErrorBox.h"
#include "TypeAhead.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok::pickers {

DBGrid *grid(const char *name, const QString &field, const QString &title)
{
    auto *g = new DBGrid;
    g->setObjectName(QString::fromLatin1(name));
    g->setColumns({GridColumn(field, title)});
    TypeAhead::install(g);
    return g;
}

void arrange(QWidget *window, QLayout *lists, std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *b : buttons)
        row->addWidget(b);
    auto *v = new QVBoxLayout(window);
    v->setContentsMargins(6, 6, 6, 6);
    v->addLayout(lists, 1);
    v->addLayout(row);
}

void arrange(QWidget *window, QWidget *list, std::initializer_list<QPushButton *> buttons)
{
    auto *lists = new QHBoxLayout;
    lists->setContentsMargins(0, 0, 0, 0);
    lists->addWidget(list);
    arrange(window, lists, buttons);
}

bool writeAndPost(Dataset &target, const std::function<void(Dataset &)> &write)
{
    return guarded([&] {
        Database::Action act(target.database());
        if (!target.editing())
            target.edit();
        write(target);
        target.post();
        act.commit();
    });
}

} // namespace varnok::pickers
