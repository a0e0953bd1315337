#pragma once

#include "DatabaseError.h"

#include "OdbcApi.h"

#include <functional>
#include <memory>

namespace odbc {

// A database call given up because its thread's StopCheck said stop.
class CallStopped : public DatabaseError {
public:
    CallStopped();
};

// While it lives, the calls of this thread that can wait on the database
// for long (a login to a server that does not answer, a statement held up by
// a lock) run on a helper thread, and this thread asks `keepWaiting` every
// few milliseconds until the call is done: a window lets its events run
// there. Once it answers false the call is given up and CallStopped is
// thrown, as it is at once for every such call started afterwards. Without
// one, calls run on their own thread and wait as long as the driver does.
class StopCheck {
public:
    explicit StopCheck(std::function<bool()> keepWaiting);
    ~StopCheck();
    StopCheck(const StopCheck&) = delete;
    StopCheck& operator=(const StopCheck&) = delete;

private:
    friend SQLRETURN waitFor(std::function<SQLRETURN()> call, std::shared_ptr<void> statement);
    std::function<bool()> keepWaiting_;
    StopCheck* previous_;
};

// Runs `call` as the thread's StopCheck has it. A call on `statement` that is
// given up is cancelled (SQLCancel, itself on a thread of its own: a driver
// may have to reach the server for it) and awaited a moment; one that does
// not end then, and a login at once, is left to end on its own. `call` must
// therefore own (share) every handle it uses, so that none is freed under it.
SQLRETURN waitFor(std::function<SQLRETURN()> call, std::shared_ptr<void> statement = {});

// Whether a call given up (or its SQLCancel) is still running on its helper
// thread. The process must not then run its exit handlers: those of the
// driver's libraries (OpenSSL's under libpq) would free what it uses.
bool callsLeftRunning() noexcept;

} // namespace odbc
