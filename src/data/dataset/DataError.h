#pragma once
#include <QString>
#include <stdexcept>

namespace varnok {

// Every failure of the data layer travels as a DataError; the window that started the
// user action shows message() in the standard error box.
class DataError : public std::runtime_error {
public:
    explicit DataError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

} // namespace varnok
