// Renders the four selection windows over a small catalogue to sel-<name>.png in the current
// folder, and those with a period once more after a date typed by keyboard
// (sel-<name>-typing.png), through the real window system (run it under Xvfb); prints the
// controls Tab walks through in each.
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
#include <QKeyEvent>
#include <QThread>
#include <cstdio>
#include <QLocale>

using namespace varnok;

namespace {
void press(QWidget *to, int key, QChar text = {})
{
    const QString t = text.isNull() ? QString() : QString(text);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, t);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, t);
    QApplication::sendEvent(to, &up);
}
} // namespace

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
            // The period as it is typed: a date typed into the first field, Tab, the second in figures.
            if (auto *start = w->findChild<QDateEdit *>(QStringLiteral("StartPeriod"))) {
                w->activateWindow();
                QApplication::setActiveWindow(w);
                for (int i = 0; i < 200 && !w->isActiveWindow(); ++i) {
                    QCoreApplication::processEvents();
                    QThread::msleep(10);
                }
                start->setFocus(Qt::TabFocusReason);
                for (QChar c : QStringLiteral("5.3.2003"))
                    press(start, c.toUpper().unicode(), c); // an ASCII key is its own code
                press(start, Qt::Key_Tab);
                QCoreApplication::processEvents();
                w->grab().save(QStringLiteral("sel-%1-typing.png").arg(QLatin1String(name)));
            }
            // The controls Tab reaches, in order, printed for a look.
            QStringList reached;
            for (int i = 0; i < 12 && QApplication::focusWidget(); ++i) {
                QWidget *f = QApplication::focusWidget();
                reached << (f->objectName().isEmpty() ? QString::fromLatin1(f->metaObject()->className()) : f->objectName());
                press(f, Qt::Key_Tab);
            }
            std::printf("%s: %s\n", name, qPrintable(reached.join(QStringLiteral(" → "))));
            w->hide();
        }
    }
    DataModule4 = nullptr;
    DataModule1 = nullptr;
    DataModule2 = nullptr;
    return 0;
}
