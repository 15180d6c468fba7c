#pragma once
#include <QString>
#include <stdexcept>

namespace varnok {

// What went wrong, as far as the caller can act on it: a busy database is waited for, a
// serialisation failure or deadlock is retried, a lost connection is reconnected.
enum class DataErrorKind {
    Other,
    Busy,          // another program holds the lock the statement needs
    Serialization, // the server gave up on a concurrent transaction (serialisation, deadlock)
    ConnectionLost,
    Constraint, // a unique key or another constraint refused the row
    Disk,       // a file could not be written: no room left, no rights, a read-only disk
};

// Every failure of the data layer travels as a DataError; the window that started the
// user action shows message() in the standard error box. message() is the program's own Russian
// sentence; detail() the database server's own words (English, as the server gives them), shown
// apart under «Подробности» and never inside the sentence.
class DataError : public std::runtime_error {
public:
    explicit DataError(const QString &message, DataErrorKind kind = DataErrorKind::Other, const QString &detail = {})
        : std::runtime_error(message.toStdString()), message_(message), detail_(detail), kind_(kind) {}
    const QString &message() const { return message_; }
    const QString &detail() const { return detail_; }
    DataErrorKind kind() const { return kind_; }

private:
    QString message_;
    QString detail_;
    DataErrorKind kind_;
};

} // namespace varnok
