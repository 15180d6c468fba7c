// Renders each tab page of the main window on the sample database to shot-<n>.png in the
// current folder, through the real window system (run it under Xvfb).
#include "Application.h"
#include "Forms.h"
#include "AboutForm.h"
#include "MainForm.h"
#include "StartForm.h"

#include <QApplication>
#include <QTabWidget>

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    varnok::applyProgramLook();
    varnok::Application app;
    app.start();
    auto *main = static_cast<QWidget *>(varnok::MainForm);
    main->show();
    for (int i = 0; i < varnok::MainForm->PageControl1->count(); ++i) {
        varnok::MainForm->PageControl1->setCurrentIndex(i);
        QCoreApplication::processEvents();
        main->grab().save(QStringLiteral("shot-%1.png").arg(i));
    }
    static_cast<QWidget *>(varnok::AboutForm)->grab().save(QStringLiteral("shot-about.png"));
    varnok::TStartForm splash;
    splash.grab().save(QStringLiteral("shot-splash.png"));
    app.finish();
    return 0;
}
