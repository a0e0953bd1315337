#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The lines an output slot writes, handed one by one to `line` on a thread
// of their own: the run's writing hands over what it writes in blocks and
// goes on. A few megabytes wait at the most; a writer further ahead waits
// for the thread, which only ever works.
class HeardLines {
public:
    explicit HeardLines(std::function<void(std::string_view)> line);
    // Ends the thread; what was not handed yet is dropped.
    ~HeardLines();
    HeardLines(const HeardLines&) = delete;
    HeardLines& operator=(const HeardLines&) = delete;

    // Whole lines, each ending in CR LF (but perhaps the last).
    void hear(std::string_view lines) noexcept;
    // Waits until every line heard has been handed; why lines were lost
    // (memory), or empty.
    std::string drain();

private:
    void handOver(std::unique_lock<std::mutex>& lock);
    void work();

    std::function<void(std::string_view)> line_;
    std::string incoming_; // the writer's, until handed over
    std::string failure_;  // the writer's
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> waiting_; // in the order heard
    std::vector<std::string> spare_;   // emptied, for the writer to fill again
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_; // last: started once the rest is there
};
