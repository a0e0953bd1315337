/*
 * Runs one function on a helper thread and reports its end through Shared, which both sides own.
 * keepGoing carries the order to stop to the helper's StopCheck; finished and failure come back
 * under the mutex, and changed wakes wait(). The thread is joined by wait() or, failing that, by
 * the destructor.
 */
#include "Alongside.h"

#include "StopCheck.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace odbc {

struct Alongside::Shared {
    std::atomic<bool> keepGoing{true};
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::exception_ptr failure;
};

Alongside::Alongside(std::function<void()> work) : shared_(std::make_shared<Shared>())
{
    thread_ = startHelper([shared = shared_, work = std::move(work)] {
        std::exception_ptr failure;
        try {
            const StopCheck check([&shared] { return shared->keepGoing.load(); });
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // failure and finished change under one lock, so a waiter that sees finished also sees the
        // failure that belongs to it.
        const std::lock_guard lock(shared->mutex);
        shared->failure = failure;
        shared->finished = true;
        shared->changed.notify_all();
    });
}

Alongside::~Alongside()
{
    shared_->keepGoing = false;
    if (thread_.joinable())
        thread_.join();
}

void Alongside::wait()
{
    {
        std::unique_lock lock(shared_->mutex);
        try {
            waitUntil(lock, shared_->changed, [this] { return shared_->finished; });
        } catch (const CallStopped&) {
            shared_->keepGoing = false;
            // The helper needs this mutex to report its end, so joining while still holding it
            // would deadlock.
            lock.unlock();
            thread_.join();
            throw;
        }
    }
    thread_.join();
    if (shared_->failure)
        std::rethrow_exception(shared_->failure);
}

} // namespace odbc
