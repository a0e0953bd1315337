#pragma once

// SIGINT, SIGTERM and SIGHUP (where the system has it) while it lives do not
// end the program: they are noted, and the run stops at its next pump, so
// that its file is left as it was. The previous handlers come back after.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal received first, or 0.
    static int received() noexcept;
};
