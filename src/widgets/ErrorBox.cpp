#include "ErrorBox.h"
#include "Database.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <memory>

namespace varnok {

namespace {
DataErrorHandler &errorHandler()
{
    static DataErrorHandler h;
    return h;
}
ErrorBoxHook &boxHook()
{
    static ErrorBoxHook h;
    return h;
}
QuestionHandler &questionHandler()
{
    static QuestionHandler h;
    return h;
}
// The wait cursor of a lock wait: shown when the wait begins, taken down as soon as the program
// is back in its event loop, or before an error box comes up.
bool busyCursorShown = false;
void endBusyCursor()
{
    if (!busyCursorShown)
        return;
    busyCursorShown = false;
    QApplication::restoreOverrideCursor();
}

// The program's boxes never stack. While one is up, the window under it is not to act on what
// the box does to it (an editor losing the focus writes nothing), and a failure reported
// meanwhile waits for the box to close; the same message again is the same news and is dropped.
int openBoxes = 0;
QStringList waitingMessages;
QString messageShown;

void showWaitingMessages()
{
    while (openBoxes == 0 && !waitingMessages.isEmpty())
        showDataError(waitingMessages.takeFirst());
}

// Every box runs here: the failures that waited for it come up once it is gone.
int runBox(std::unique_ptr<QMessageBox> box)
{
    ++openBoxes;
    const int answer = box->exec();
    --openBoxes;
    box.reset();
    showWaitingMessages();
    return answer;
}
} // namespace

bool messageBoxOpen() { return openBoxes > 0; }

void showBusyWhileWaitingForLocks()
{
    Database::setLockWaitObserver([] {
        if (busyCursorShown || !qApp || QThread::currentThread() != qApp->thread())
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busyCursorShown = true;
        QTimer::singleShot(0, qApp, endBusyCursor);
    });
}

void showDataError(const DataError &e) { showDataError(e.message()); }

void showDataError(const QString &message)
{
    if (errorHandler()) {
        errorHandler()(message);
        return;
    }
    if (openBoxes > 0) {
        if (message != messageShown && !waitingMessages.contains(message))
            waitingMessages << message;
        return;
    }
    endBusyCursor();
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Ошибка"), message,
                                             QMessageBox::Ok, QApplication::activeWindow());
    if (boxHook())
        boxHook()(*box);
    messageShown = message;
    runBox(std::move(box));
    messageShown.clear();
}

ErrorBoxHook setErrorBoxHook(ErrorBoxHook hook) { return std::exchange(boxHook(), std::move(hook)); }

DataErrorHandler setDataErrorHandler(DataErrorHandler handler)
{
    return std::exchange(errorHandler(), std::move(handler));
}

bool askDeleteQuestion(const QString &caption, const QString &question)
{
    // Enter and Esc both answer «Отмена»: a row goes only when OK is chosen.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, caption, question,
                                             QMessageBox::Ok | QMessageBox::Cancel, QApplication::activeWindow());
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    return runBox(std::move(box)) == QMessageBox::Ok;
}

bool confirmQuestion(const QString &question)
{
    if (questionHandler())
        return questionHandler()(question);
    return askDeleteQuestion(QStringLiteral("Подтверждение"), question);
}

QuestionHandler setQuestionHandler(QuestionHandler handler)
{
    return std::exchange(questionHandler(), std::move(handler));
}

} // namespace varnok
