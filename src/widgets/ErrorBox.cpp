#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace varnok {

namespace {
DataErrorHandler &errorHandler()
{
    static DataErrorHandler h;
    return h;
}
QuestionHandler &questionHandler()
{
    static QuestionHandler h;
    return h;
}
} // namespace

void showDataError(const DataError &e) { showDataError(e.message()); }

void showDataError(const QString &message)
{
    if (errorHandler()) {
        errorHandler()(message);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Ошибка"), message);
}

DataErrorHandler setDataErrorHandler(DataErrorHandler handler)
{
    return std::exchange(errorHandler(), std::move(handler));
}

bool askDeleteQuestion(const QString &caption, const QString &question)
{
    // Enter and Esc both answer «Отмена»: a row goes only when OK is chosen.
    QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    return box.exec() == QMessageBox::Ok;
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
