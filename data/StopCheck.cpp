#include "StopCheck.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace odbc {
namespace {

using namespace std::chrono_literals;

// How often the waiting thread asks whether to go on.
constexpr auto askInterval = 10ms;
// How long a cancelled statement is given to end: the PostgreSQL driver
// ends at once; the SQLite driver's SQLCancel does not end its wait for a
// lock (its own statement close clears the flag that would), so it is left.
constexpr auto cancelGrace = 1s;
constexpr auto cancelInterval = 200ms;

thread_local StopCheck* current = nullptr;

// Helper threads still at work.
std::atomic<int> helpers{0};

// What the helper thread and the waiting one share; the helper keeps it
// when the call is left to it.
struct Call {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    SQLRETURN rc = SQL_ERROR;
};

} // namespace

std::thread startHelper(std::function<void()> work)
{
    ++helpers;
    try {
        return std::thread([work = std::move(work)]() mutable {
            {
                std::function<void()> owned = std::move(work);
                owned();
            } // what it owns (handles whose release calls the driver) is gone first
            --helpers;
        });
    } catch (...) {
        --helpers;
        throw;
    }
}

CallStopped::CallStopped() : DatabaseError("HY008", 0, "Operation canceled") { }

StopCheck::StopCheck(std::function<bool()> keepWaiting) : keepWaiting_(std::move(keepWaiting)), previous_(current)
{
    current = this;
}

StopCheck::~StopCheck()
{
    current = previous_;
}

SQLRETURN waitFor(std::function<SQLRETURN()> call, std::shared_ptr<void> statement)
{
    StopCheck* const check = current;
    if (!check)
        return call();
    if (!check->keepWaiting_())
        throw CallStopped();

    auto shared = std::make_shared<Call>();
    std::thread helper = startHelper([shared, call = std::move(call)]() mutable {
        const SQLRETURN rc = call();
        call = nullptr; // what it owns is released before the waiting thread hears of the end
        const std::lock_guard lock(shared->mutex);
        shared->rc = rc;
        shared->finished = true;
        shared->done.notify_all();
    });

    std::unique_lock lock(shared->mutex);
    try {
        waitUntil(lock, shared->done, [&] { return shared->finished; });
    } catch (const CallStopped&) {
        cancelForAMoment(statement, lock, shared->done, [&] { return shared->finished; });
        helper.detach(); // left to its call
        throw;
    }
    const SQLRETURN rc = shared->rc;
    lock.unlock();
    helper.join(); // its call has returned: only its way out is left
    return rc;
}

void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, const std::function<bool()>& ready)
{
    StopCheck* const check = current;
    if (!check) {
        changed.wait(lock, ready);
        return;
    }
    while (!changed.wait_for(lock, askInterval, ready)) {
        lock.unlock();
        const bool keepWaiting = check->keepWaiting_();
        lock.lock();
        if (!keepWaiting)
            throw CallStopped();
    }
}

bool cancelForAMoment(const std::shared_ptr<void>& statement, std::unique_lock<std::mutex>& lock,
                      std::condition_variable& changed, const std::function<bool()>& finished)
{
    // Asked again while the grace lasts: a cancel that comes before the
    // driver has sent the statement finds nothing to cancel.
    for (auto waited = 0ms; statement && !finished() && waited < cancelGrace; waited += cancelInterval) {
        startHelper([statement] { SQLCancel(statement.get()); }).detach();
        changed.wait_for(lock, cancelInterval, finished);
    }
    return finished();
}

bool callsLeftRunning() noexcept
{
    return helpers > 0;
}

} // namespace odbc
