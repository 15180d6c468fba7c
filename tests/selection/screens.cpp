// Renders the four selection windows over a small catalogue to sel-<name>.png in the current
// folder, and those with a period once more as it is typed (sel-<name>-typing.png), through the
// real window system (run it under Xvfb).
#include "Application.h"
#include "Dat_mod1.h"
#include "FinSelForm.h"
#include "Graf_mod.h"
#include "Res_mod.h"
#include "SelClientForm.h"
#include "SelPostavForm.h"
#include "SelPrintForm.h"
#include "TempDatabase.h"

#include <QApplication>
#include <QDateEdit>
#include <QLocale>

using namespace varnok;

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    applyProgramLook();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    testing::TempDatabase t;
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD, \"SELECT\") VALUES ('Центральный', 'Y'), ('Северный', 'N'), "
                          "('Южный', NULL)"));
    t.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD, SEL) VALUES ('Крупы', 1, 'Y'), "
                          "('Мучное', 1, NULL), ('Специи', 1, 'N')"));
    t.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, \"SELECT\") VALUES ('Гречка ядрица', 1, 'Y'), "
                          "('Рис длиннозерный', 1, 'N'), ('Пшено', 1, NULL), ('Манка', 1, 'Y')"));
    t.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT, SEL) VALUES ('ООО \"Ромашка\"', 'Y'), ('Борис Петров', NULL), "
                          "('АО \"Нива\"', 'Y')"));
    t.exec(QStringLiteral("INSERT INTO POSTAVS (POSTAVSHIK, SEL) VALUES ('Оптторг', 'Y'), ('База №3', 'N')"));
    auto dm2 = std::make_unique<TDataModule2>(*t.db);
    DataModule2 = dm2.get();
    auto dm1 = std::make_unique<TDataModule1>(*t.db);
    DataModule1 = dm1.get();
    auto dm4 = std::make_unique<TDataModule4>(*t.db);
    DataModule4 = dm4.get();
    {
        TSelPrintForm sel;
        TFinSelForm fin;
        TSelClientForm cli;
        TSelPostavForm post;
        const std::pair<QWidget *, const char *> windows[] = {
            {&sel, "SelPrintForm"}, {&fin, "FinSelForm"}, {&cli, "SelClientForm"}, {&post, "SelPostavForm"}};
        for (auto [w, name] : windows) {
            w->show();
            QCoreApplication::processEvents();
            w->grab().save(QStringLiteral("sel-%1.png").arg(QLatin1String(name)));
            // The period as it is typed: the first field in figures.
            if (auto *start = w->findChild<QDateEdit *>(QStringLiteral("StartPeriod"))) {
                w->activateWindow();
                start->setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
                w->grab().save(QStringLiteral("sel-%1-typing.png").arg(QLatin1String(name)));
            }
            w->hide();
        }
    }
    DataModule4 = nullptr;
    DataModule1 = nullptr;
    DataModule2 = nullptr;
    return 0;
}
