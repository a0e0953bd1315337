#pragma once

#include "PreviousStatements.h"
#include "ReadOnlyFile.h"
#include "StatementLines.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// The file a run is about to replace, read and indexed on a thread of its
// own while the run reads the dictionary's relation rows (started beside the
// database's sort of them, it slowed that down several times over its own
// length, on SQLite). It stays open until the run has
// read back the statements it needs, and is closed before the new file takes
// its place: on Windows a file held open there cannot be replaced. What it
// finds is said by its owner, on the run's thread.
class PreviousFile {
public:
    // Opens the file; what it reads ends at the size it has now: lines
    // added later (a file written directly, through a descriptor) belong to
    // the new file.
    explicit PreviousFile(const std::string& path);
    // Stops the reading at its next block and closes the file.
    ~PreviousFile();
    PreviousFile(const PreviousFile&) = delete;
    PreviousFile& operator=(const PreviousFile&) = delete;

    // Whether it is open to be read; when not, failure() says why it could
    // not be opened, or is empty for what is no regular file.
    bool isOpen() const noexcept { return file_.isOpen(); }
    // Starts reading it, once (wait() starts it too). Throws
    // std::system_error when the system has no thread for it.
    void start();
    const std::string& openFailure() const noexcept { return file_.failure(); }

    // Whether the reading has ended (cheap: asked for every statement the
    // run writes until it has).
    bool read() const noexcept { return read_.load(std::memory_order_acquire); }
    // Starts the reading when it has not started, and waits until it has
    // ended, asking `keepWaiting` (when there is one) every few
    // milliseconds; false when it said to stop.
    bool wait(const std::function<bool()>& keepWaiting);

    enum class Outcome { Statements, Foreign, Changed, Failed };
    // After the reading: what it found (Changed: it ended before the size it
    // had when opened); for Failed, failure() says why (a read that fails
    // makes it Foreign).
    Outcome outcome() const noexcept { return outcome_; }
    const std::string& failure() const noexcept { return failure_; }
    PreviousStatements& statements() noexcept { return statements_; }

    // Reads back the statements no statement of the new file matched,
    // handing each one's name, kind and copies to `removed`; false when one
    // is not there any more as it was read (the file changed since).
    bool readUnmatched(const std::function<void(std::string_view, bool, std::uint32_t)>& removed);

    // Ends the reading and closes the file.
    void close() noexcept;

private:
    void index(std::stop_token stop) noexcept;
    ReadBlock fileBlocks();

    ReadOnlyFile file_;
    PreviousStatements statements_;
    Outcome outcome_ = Outcome::Foreign;
    std::string failure_;
    std::atomic<bool> read_ = false;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::jthread reader_; // last: started once the rest is there
    bool started_ = false;
};
