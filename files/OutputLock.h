#pragma once

#include "AbruptEnd.h"

#include <filesystem>
#include <string>

// Keeps other runs off one output file while a run writes it: a lock file
// beside it (OutputSlot::lockName) held with the system's own file lock,
// which ends with the process however it ends, so a lock left by a killed
// run is taken over at once. On POSIX the file itself is held instead where
// its folder takes no lock file (a file written in place there). The lock file records the temporary the run
// writes, so that a run taking over a killed run's lock removes that
// temporary and nothing else. Per-OS implementations.
class OutputLock {
public:
    // `file` is the file to hold, `path` the name the run was given for it.
    // Throws OutputError: "Another extraction is writing this file: <path>"
    // while another run holds it; a lock file that is not a regular file
    // (a link, a folder, a pipe, a file that is not such a lock) is
    // refused, named, and left as it is. Taking over a lock left by a
    // killed run removes the temporary it records, if that is still there.
    OutputLock(const std::filesystem::path& file, const std::string& path);
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

    // Records the temporary the run writes from now on.
    void guard(const std::filesystem::path& temporary);

private:
    void writeRecord(const std::string& text);
    // POSIX: holds the file itself (`alone`: no lock beside it could be
    // had), or looks whether a run holds it so. False when it cannot be
    // opened. Throws OutputError while another run holds it.
    bool holdFile(const std::filesystem::path& file, const std::string& path, bool alone);
    void release() noexcept;

    std::filesystem::path path_;
    long long handle_ = -1;
    long long fileHandle_ = -1; // the file itself, where it is held
    bool writable_ = false;
    AbruptEnd::Record record_; // the lock file, for a process ended at once
};
