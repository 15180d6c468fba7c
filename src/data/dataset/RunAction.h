#pragma once
#include "Database.h"

#include <functional>

namespace varnok {

// How many times an action refused by the server's concurrency control is run in all.
constexpr int actionAttempts = 5;

// Runs body as one user action (within an action already under way, a part of it that fails
// with it). When the
// outermost action is refused because another workstation's transaction got in its way (a
// serialisation failure or a deadlock), it is rolled back whole, so every dataset stands as it
// did before, and run again after a short random pause; after the last attempt the user is told.
void runAction(Database &db, const std::function<void()> &body);

// Test hook: runs after a refused attempt was rolled back, before the next one starts.
void setBeforeRetry(std::function<void()> hook);

} // namespace varnok
