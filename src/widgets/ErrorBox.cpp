#include "ErrorBox.h"
#include "Database.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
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
struct Waiting {
    QString message, detail;
};
QList<Waiting> waitingMessages;
QString messageShown;

void showMessage(const QString &message, const QString &detail);

void showWaitingMessages()
{
    while (openBoxes == 0 && !waitingMessages.isEmpty()) {
        const Waiting w = waitingMessages.takeFirst();
        showMessage(w.message, w.detail);
    }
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

namespace {
void showMessage(const QString &message, const QString &detail)
{
    if (errorHandler()) {
        errorHandler()(message);
        return;
    }
    if (openBoxes > 0) {
        const bool queued = std::any_of(waitingMessages.begin(), waitingMessages.end(),
                                        [&](const Waiting &w) { return w.message == message; });
        if (message != messageShown && !queued)
            waitingMessages.append({message, detail});
        return;
    }
    endBusyCursor();
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Ошибка"), message,
                                             QMessageBox::Ok, QApplication::activeWindow());
    box->button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
    if (!detail.isEmpty())
        box->setDetailedText(detail);
    if (boxHook())
        boxHook()(*box);
    messageShown = message;
    runBox(std::move(box));
    messageShown.clear();
}
} // namespace

void showDataError(const DataError &e)
{
    // The server's own words are for whoever looks into what went wrong: the box keeps them under
    // its details, and standard error gets them beside the message.
    if (!e.detail().isEmpty())
        std::fprintf(stderr, "varnok: %s\nПодробности: %s\n", e.message().toLocal8Bit().constData(),
                     e.detail().toLocal8Bit().constData());
    showMessage(e.message(), e.detail());
}

void showDataError(const QString &message) { showMessage(message, {}); }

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
    box->button(QMessageBox::Ok)->setText(QStringLiteral("Удалить"));
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    return runBox(std::move(box)) == QMessageBox::Ok;
}

bool confirmQuestion(const QString &question)
{
    if (questionHandler())
        return questionHandler()(question);
    // A short caption: a long one is cut by the window's narrow title bar.
    return askDeleteQuestion(QStringLiteral("Удаление"), question);
}

QuestionHandler setQuestionHandler(QuestionHandler handler)
{
    return std::exchange(questionHandler(), std::move(handler));
}

} // namespace varnok
