#pragma once

// While it lives, a stop signal does not end the program: SIGINT, SIGTERM,
// SIGHUP and SIGQUIT on POSIX (sigaction), Ctrl+C and Ctrl+Break on Windows
// (the console's control handler) are noted, and the run stops at its next
// pump, or within a moment when it waits on the database, so that its file
// is left as it was. Every wait of the run asks received(). A second one
// ends the process at once with 128 plus its number, after removing what
// the run made of its own (AbruptEnd: its temporaries and locks); the file
// is as it was, or already the new one. SIGPIPE is ignored: a write to a
// closed pipe fails as any other write does instead of ending the program
// half-way, and so is SIGXFSZ: a write past the file-size limit fails with
// "File too large". The previous handlers come back after.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal received first, or 0.
    static int received() noexcept;
};
