#include "RunAction.h"

#include <QRandomGenerator>
#include <chrono>
#include <thread>

namespace varnok {

namespace {

std::function<void()> &beforeRetry()
{
    static std::function<void()> hook;
    return hook;
}

// Random, so that two workstations that collided do not collide again in step; longer each time.
void pauseBeforeAttempt(int attempt)
{
    // The upper bound is exclusive: after attempt 3 the wait is 3 times 5 to 24, so 15 to 72 ms.
    const int ms = int(QRandomGenerator::global()->bounded(5, 25)) * attempt;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

void runAction(Database &db, const std::function<void()> &body)
{
    const bool outermost = db.actionDepth() == 0;
    for (int attempt = 1;; ++attempt) {
        try {
            // Within an action the body's failure fails that action: no undo of its own.
            Database::Action act(db, Database::Undo::WithOuter);
            body();
            act.commit();
            return;
        } catch (const DataError &e) {
            if (!outermost || e.kind() != DataErrorKind::Serialization)
                throw;
            if (attempt >= actionAttempts)
                throw DataError(QStringLiteral("Изменение не сохранено: другие рабочие места одновременно меняли те же "
                                               "записи, и ни одна из %1 попыток подряд не удалась. Ничего не записано; "
                                               "повторите действие.")
                                    .arg(actionAttempts),
                                DataErrorKind::Serialization);
        }
        pauseBeforeAttempt(attempt);
        if (const std::function<void()> hook = beforeRetry())
            hook();
    }
}

void setBeforeRetry(std::function<void()> hook) { beforeRetry() = std::move(hook); }

} // namespace varnok
