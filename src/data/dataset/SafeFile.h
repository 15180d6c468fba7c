#pragma once
// Files the program writes for the user (reports, exports, copies) go through SafeFile: the
// bytes go to a temporary beside the target, and only once every one of them is written and on
// the disk does the temporary take the target's place. Whatever fails on the way, the file that
// was there stays as it was, the temporary is removed, and errorText() says why in Russian.
#include <QIODevice>
#include <QString>

namespace varnok {

// The reason for a failed file operation of the system (errno) as a user reads it:
// «На диске нет места», «Нет прав на запись»; the system's own words for the rare rest.
QString fileFailureReason(int systemError);
// «Не удалось записать файл «NAME». REASON.»
QString fileWriteFailure(const QString &fileName, int systemError);
// What a failed write in `folder` most likely met when the library that wrote gave no errno:
// a full disk when none is left there, else 0.
int guessWriteError(const QString &folder);

class SafeFile : public QIODevice {
public:
    explicit SafeFile(const QString &target);
    ~SafeFile() override; // a temporary not committed is removed
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;

    // Opens the temporary for writing; false (with errorText()) when it cannot be made.
    bool open();
    // Puts every byte on the disk and the file in the target's place; false when any write
    // failed, now or before, and then the target is untouched and the temporary gone.
    bool commit();
    // Gives up: the temporary goes, the target stays.
    void cancel();
    // Marks the file as failed for a reason of the caller's (a writer that reports its own
    // failures); commit() then refuses.
    void fail(int systemError);

    bool failed() const { return error_ != 0; }
    int systemError() const { return error_; }
    QString errorText() const;
    QString target() const { return target_; }
    QString temporaryName() const { return part_; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override;

private:
    // The device's own open(mode) is not for callers: a safe file opens only its temporary.
    using QIODevice::open;
    void discard();

    QString target_;
    QString part_;
    int fd_ = -1;
    int error_ = 0;
};

// Writes `bytes` to `fileName` through a SafeFile; on failure `error` gets its errorText().
bool writeFileSafely(const QString &fileName, const QByteArray &bytes, QString *error);

} // namespace varnok
