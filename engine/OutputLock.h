#pragma once

#include <filesystem>
#include <string>

// Keeps other runs off one output file while a run writes it: a lock file
// beside it (OutputSlot::lockName) held with the system's own file lock,
// which ends with the process however it ends, so a lock left by a killed
// run is taken over at once. Per-OS implementations.
class OutputLock {
public:
    // `file` is the file to hold, `path` the name the run was given for it.
    // Throws OutputError: "Another extraction is writing this file: <path>"
    // while another run holds it; a lock file that is not a regular file
    // (a link, a folder, a pipe) is refused, named, and left as it is.
    OutputLock(const std::filesystem::path& file, const std::string& path);
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

private:
    std::filesystem::path path_;
    long long handle_ = -1;
};
