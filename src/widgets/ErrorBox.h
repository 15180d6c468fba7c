#pragma once
#include "DataError.h"

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace varnok {

// The standard error box: every user action that fails with a DataError ends here, with the
// data layer's text. Tests put their own handler in place of the message box.
using DataErrorHandler = std::function<void(const QString &message)>;
void showDataError(const DataError &e);
void showDataError(const QString &message);
// Returns the handler that was in place; an empty handler brings back the message box.
DataErrorHandler setDataErrorHandler(DataErrorHandler handler);

// True while one of the program's message boxes is up. A box never opens on top of another: an
// error reported meanwhile is shown after it closes, and one with the same text is dropped.
bool messageBoxOpen();

// Test hook: sees every real error box just before it runs (tests count and dismiss them).
using ErrorBoxHook = std::function<void(QMessageBox &box)>;
ErrorBoxHook setErrorBoxHook(ErrorBoxHook hook);

// While a statement waits for another program's lock the program shows the wait cursor. Set
// once, by the program's start.
void showBusyWhileWaitingForLocks();

// A delete question: «Удалить» and «Отмена», Enter and Esc answering «Отмена».
bool askDeleteQuestion(const QString &caption, const QString &question);

// The confirmation the grids ask before deleting a row, under the caption «Удаление».
using QuestionHandler = std::function<bool(const QString &question)>;
bool confirmQuestion(const QString &question);
QuestionHandler setQuestionHandler(QuestionHandler handler);

// Runs one user action; a DataError goes to the standard error box. Returns false when it failed.
template <class F> bool guarded(F &&action)
{
    try {
        action();
        return true;
    } catch (const DataError &e) {
        showDataError(e);
        return false;
    }
}

} // namespace varnok
