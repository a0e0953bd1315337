#pragma once

// SIGINT, SIGTERM, SIGHUP and SIGQUIT (where the system has them) while it
// lives do not end the program: they are noted, and the run stops at its
// next pump, or within a moment when it waits on the database, so that its
// file is left as it was. SIGPIPE is ignored: a write to a closed pipe fails
// as any other write does instead of ending the program half-way, and so is
// SIGXFSZ: a write past the file-size limit fails with "File too large". The
// previous handlers come back after.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal received first, or 0.
    static int received() noexcept;
};
