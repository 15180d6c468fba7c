#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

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

bool confirmQuestion(const QString &question)
{
    if (questionHandler())
        return questionHandler()(question);
    return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Confirm"), question,
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

QuestionHandler setQuestionHandler(QuestionHandler handler)
{
    return std::exchange(questionHandler(), std::move(handler));
}

} // namespace varnok
