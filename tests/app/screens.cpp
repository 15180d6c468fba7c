// Renders each tab page of the main window on the sample database to shot-<n>.png in the
// current folder, through the real window system (run it under Xvfb).
#include "Application.h"
#include "Forms.h"
#include "AboutForm.h"
#include "MainForm.h"
#include "Keyboard.h"
#include "SelectTovar.h"
#include "StartForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    varnok::applyProgramLook();
    varnok::Application app;
    app.start();
    auto *main = static_cast<QWidget *>(varnok::MainForm);
    main->show();
    main->activateWindow();
    for (int i = 0; i < varnok::MainForm->PageControl1->count(); ++i) {
        varnok::MainForm->PageControl1->setCurrentIndex(i);
        // The keyboard on the page's first list, as a page turned to by Ctrl+Tab has it.
        if (QWidget *first = varnok::keyboard::firstField(varnok::MainForm->PageControl1->widget(i)))
            first->setFocus();
        QCoreApplication::processEvents();
        main->grab().save(QStringLiteral("shot-%1.png").arg(i));
    }
    // The goods picker over a sales line, after a text that finds nothing.
    varnok::MainForm->PageControl1->setCurrentIndex(1);
    varnok::MainForm->DBGrid5->setFocus();
    varnok::MainForm->DBGrid5EditButtonClick();
    auto *picker = static_cast<varnok::TSelectTovar *>(varnok::SelectTovar);
    picker->activateWindow();
    picker->GoodsFind->field()->setFocus();
    picker->GoodsFind->field()->setText(QStringLiteral("щщщ"));
    QCoreApplication::processEvents();
    picker->grab().save(QStringLiteral("shot-picker-miss.png"));
    picker->GoodsFind->field()->clear();
    QCoreApplication::processEvents();
    picker->grab().save(QStringLiteral("shot-picker.png"));
    picker->close();
    static_cast<QWidget *>(varnok::AboutForm)->grab().save(QStringLiteral("shot-about.png"));
    varnok::TStartForm splash;
    splash.grab().save(QStringLiteral("shot-splash.png"));
    app.finish();
    return 0;
}
