#pragma once

#include "DatabaseError.h"

#include "OdbcApi.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace odbc {

// A database call given up because its thread's StopCheck said stop.
class CallStopped : public DatabaseError {
public:
    CallStopped();
};

// A thread the run needs could not be started (a process limit, ulimit -u,
// or too little address space for its stack, ulimit -v): a failure of the
// run like any other.
class ThreadNotStarted : public std::runtime_error {
public:
    explicit ThreadNotStarted(const std::system_error& e);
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
    friend void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                          const std::function<bool()>& ready);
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

// Waits on `changed`, with `lock` held, until `ready` holds, as the thread's
// StopCheck has it: asked every few milliseconds, and CallStopped (the lock
// held again) once it says stop. For a wait on another thread's database
// calls; without a StopCheck it waits as long as they take.
void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
               const std::function<bool()>& ready);

// After a stop: cancels the call running on `statement` (SQLCancel, again
// and again on one thread of its own, one such thread in the process at a
// time) for a moment, waiting on `changed` with `lock` held, until
// `finished` holds. Whether it does by then. A cancelling thread still in
// its SQLCancel at the end is left to it (counted by callsLeftRunning()).
bool cancelForAMoment(const std::shared_ptr<void>& statement, std::unique_lock<std::mutex>& lock,
                      std::condition_variable& changed, const std::function<bool()>& finished) noexcept;

// Runs `work` on a thread of its own; throws ThreadNotStarted when the
// system has none for it.
std::thread startThread(std::function<void()> work);

// Runs `work` on a thread of its own, counted by callsLeftRunning() until it
// has returned and released what it owns (startThread). Join it once the work has
// finished, or detach it to leave it to its call: a thread still on its way
// out when the program ends can be cut off holding a lock of the runtime's
// (Windows ends the other threads first), and the end then waits for that
// lock for ever.
std::thread startHelper(std::function<void()> work);

// Whether a call given up (or its SQLCancel), or another helper such as a
// recordset's fetching thread, is still running. The process must not then
// run its exit handlers: those of the driver's libraries (OpenSSL's under
// libpq) would free what it uses.
bool callsLeftRunning() noexcept;

} // namespace odbc
