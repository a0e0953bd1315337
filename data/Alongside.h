#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace odbc {

// Database work (a login and its statements) on a thread of its own while
// the thread that starts it goes on with its own. The work's thread has a
// StopCheck that says stop once the work is given up: its waiting calls then
// end as a stopped caller's would.
class Alongside {
public:
    explicit Alongside(std::function<void()> work);
    // Gives the work up if it still runs, and waits for its thread (a
    // waiting call ends within its cancel grace).
    ~Alongside();
    Alongside(const Alongside&) = delete;
    Alongside& operator=(const Alongside&) = delete;

    // Waits for the work to end as the calling thread's StopCheck has it
    // (waitUntil), and passes on what the work threw. Once only. Throws
    // CallStopped, the work given up, when the StopCheck says stop.
    void wait();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace odbc
