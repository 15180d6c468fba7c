#pragma once
#include "ErrorBox.h"
#include "QtPrint.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QAbstractButton>
#include <QCursor>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <memory>
#include <ostream>

namespace varnok::testing {

// Collects what the standard error box and the delete question would have shown.
struct Dialogs {
    QStringList errors;
    QStringList questions;
    bool answer = true;
    DataErrorHandler oldError;
    QuestionHandler oldQuestion;

    Dialogs()
    {
        oldError = setDataErrorHandler([this](const QString &m) { errors << m; });
        oldQuestion = setQuestionHandler([this](const QString &q) {
            questions << q;
            return answer;
        });
    }
    ~Dialogs()
    {
        setDataErrorHandler(oldError);
        setQuestionHandler(oldQuestion);
    }
};

// Keys go where the user's keys would: to the widget that has the focus.
inline QWidget *focused(QWidget *fallback)
{
    QWidget *w = QApplication::focusWidget();
    return w ? w : fallback;
}

inline void key(QWidget *fallback, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(focused(fallback), Qt::Key(k), mods);
}

// The line editor the keyboard is in, if it is one of the widget's (a grid's cell editor).
inline QLineEdit *editorIn(const QWidget *w)
{
    auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return e && w->isAncestorOf(e) ? e : nullptr;
}

// Cyrillic and other letters outside Latin-1, typed as key events with their text.
inline void typeText(QWidget *fallback, const QString &text)
{
    for (QChar c : text) {
        QWidget *w = focused(fallback);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(focused(fallback), &release);
    }
}

// Answers the next modal box with a key as soon as it is up, and notes what it showed.
struct SeenBox {
    QString title, text;
    int count = 0;
};
inline void answerNextBox(int k, SeenBox *seen = nullptr)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, k, seen] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return;
        if (seen) {
            seen->title = box->windowTitle();
            if (auto *mb = qobject_cast<QMessageBox *>(box))
                seen->text = mb->text();
            ++seen->count;
        }
        timer->stop();
        timer->deleteLater();
        auto *mb = qobject_cast<QMessageBox *>(box);
        if (k == 0 && mb) // 0: the OK button clicked
            mb->button(QMessageBox::Ok)->click();
        else
            QTest::keyClick(box, Qt::Key(k));
    });
    timer->start();
}

// Lets the program's real error boxes open, with their own event loop, and notes each one. A
// box is dismissed with OK once it has taken the focus from the window below, as a user would;
// whatever the window does meanwhile (an editor losing the focus) happens as it would for them.
struct RealErrorBoxes {
    QStringList texts;
    QStringList details; // each box's «Подробности», empty where it has none
    QList<Qt::CursorShape> cursors; // the override cursor, if any, as each box came up
    int nested = 0;                 // boxes that came up while another was still up
    std::function<void()> whileUp;  // run inside each box's event loop, before it is dismissed
    DataErrorHandler oldHandler;
    ErrorBoxHook oldHook;

    RealErrorBoxes()
    {
        oldHandler = setDataErrorHandler({});
        oldHook = setErrorBoxHook([this](QMessageBox &box) {
            texts << box.text();
            details << box.detailedText();
            if (messageBoxOpen())
                ++nested;
            const QCursor *c = QApplication::overrideCursor();
            cursors << (c ? c->shape() : Qt::ArrowCursor);
            auto *timer = new QTimer(&box);
            auto since = std::make_shared<QElapsedTimer>();
            since->start();
            QObject::connect(timer, &QTimer::timeout, &box, [this, &box, timer, since] {
                if (QApplication::activeWindow() != &box && since->elapsed() < 3000)
                    return;
                timer->stop();
                if (whileUp)
                    whileUp();
                QTest::qWait(20); // let the window below hear of the focus it lost
                box.button(QMessageBox::Ok)->click();
            });
            timer->start(5);
        });
    }
    ~RealErrorBoxes()
    {
        setDataErrorHandler(oldHandler);
        setErrorBoxHook(oldHook);
    }
};

} // namespace varnok::testing
