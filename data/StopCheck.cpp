#include "StopCheck.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace odbc {
namespace {

using namespace std::chrono_literals;

// How often the waiting thread asks whether to go on.
constexpr auto askInterval = 10ms;
// How long a cancelled statement is given to end: the PostgreSQL driver
// ends at once; the SQLite driver's SQLCancel does not end its wait for a
// lock (its own statement close clears the flag that would), so it is left.
// With ReadAhead's grace before it, a stop ends within a second.
constexpr auto cancelGrace = 800ms;
constexpr auto cancelInterval = 200ms;

thread_local StopCheck* current = nullptr;

// Helper threads still at work.
std::atomic<int> helpers{0};

// Whether a cancelling thread runs: one at a time in the process, so that
// stops whose SQLCancel does not return leave one such thread at the most.
std::atomic<bool> cancelling{false};

// What a cancelling thread and the one that waits for the cancelled call
// share.
struct Canceller {
    std::mutex mutex;
    std::condition_variable changed;
    bool enough = false; // no further SQLCancel
    bool calling = false;
};

// What the helper thread and the waiting one share; the helper keeps it
// when the call is left to it.
struct Call {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    SQLRETURN rc = SQL_ERROR;
};

} // namespace

std::thread startThread(std::function<void()> work)
{
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error& e) {
        throw ThreadNotStarted(e);
    }
}

std::thread startHelper(std::function<void()> work)
{
    ++helpers;
    try {
        return startThread([work = std::move(work)]() mutable {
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

ThreadNotStarted::ThreadNotStarted(const std::system_error& e)
    : std::runtime_error("The system could not start a thread for the run: " + e.code().message())
{
}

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
                      std::condition_variable& changed, const std::function<bool()>& finished) noexcept
{
    if (!statement || finished())
        return finished();
    // One thread cancels again and again while the grace lasts: a cancel
    // that comes before the driver has sent the statement finds nothing to
    // cancel. None when one left by an earlier stop still runs, or when none
    // can be started: the call then has its grace alone.
    std::shared_ptr<Canceller> canceller;
    std::thread thread;
    if (!cancelling.exchange(true)) {
        try {
            canceller = std::make_shared<Canceller>();
            thread = startHelper([statement, canceller] {
                std::unique_lock own(canceller->mutex);
                while (!canceller->enough) {
                    canceller->calling = true;
                    own.unlock();
                    SQLCancel(statement.get());
                    own.lock();
                    canceller->calling = false;
                    canceller->changed.wait_for(own, cancelInterval, [&] { return canceller->enough; });
                }
                cancelling = false;
            });
        } catch (...) {
            cancelling = false;
        }
    }
    changed.wait_for(lock, cancelGrace, finished);
    if (thread.joinable()) {
        std::unique_lock own(canceller->mutex);
        canceller->enough = true;
        canceller->changed.notify_all();
        // Between two cancels it ends at once; within one, it is left to it.
        const bool calling = canceller->calling;
        own.unlock();
        if (calling)
            thread.detach();
        else
            thread.join();
    }
    return finished();
}

bool callsLeftRunning() noexcept
{
    return helpers > 0;
}

} // namespace odbc
