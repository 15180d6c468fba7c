/*
 * Builds the splash window and the panel pair it shares with other windows. The shared builder
 * fixes the window's size, puts the picture at the left and returns the right panel with the title
 * already on it; the splash then adds its loading line below. Showing is a separate step that runs
 * the event loop by hand until the window is on the screen.
 */
#include "StartForm.h"
#include "Picture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QWindow>

namespace varnok {

namespace {

void addProgramTitle(QWidget *panel)
{
    auto *name = new QLabel(QStringLiteral("Программа складского учета \"Варнок\""), panel);
    QFont f(QStringLiteral("Arial"), 10);
    name->setFont(f);
    name->setGeometry(12, 16, 230, 20);
    auto *version = new QLabel(QStringLiteral("Версия 2.0"), panel);
    f.setPointSize(8);
    version->setFont(f);
    version->setGeometry(12, 40, 230, 16);
}

} // namespace

QWidget *buildProgramPanels(QWidget *window)
{
    window->setFixedSize(410, 141);
    auto *left = new PicturePanel(window);
    left->move(0, 0);
    auto *right = new QWidget(window);
    // The right panel starts where the picture ends: 161 + 249 = 410, the window's width.
    right->setGeometry(161, 0, 249, 141);
    addProgramTitle(right);
    // Centring uses the window's size, so it comes after setFixedSize. Without a screen the window
    // stays where it is.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    return right;
}

TStartForm::TStartForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("StartForm"));
    setWindowTitle(QStringLiteral("Пожалуйста подождите"));
    QWidget *right = buildProgramPanels(this);
    auto *loading = new QLabel(QStringLiteral("Загрузка данных..."), right);
    QFont bold = font();
    bold.setPointSize(10);
    bold.setBold(true);
    loading->setFont(bold);
    loading->setGeometry(12, 96, 230, 20);
}

void TStartForm::showPainted()
{
    show();
    // Let the window system map the window, then paint it before returning.
    QElapsedTimer waited;
    waited.start();
    // Ends once the window is exposed or after 1000 ms, so a window system that never reports
    // exposure can't hold up the start.
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    repaint();
    // Lets the painting reach the screen while mouse and key events stay in the queue for later.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace varnok
