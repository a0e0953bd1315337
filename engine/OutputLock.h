#pragma once

#include <filesystem>

// Keeps other runs off one output file while a run writes it: a lock file
// beside it ("<name>.lock") held with the system's own file lock, which ends
// with the process however it ends, so a lock left by a killed run is taken
// over at once. Per-OS implementations.
class OutputLock {
public:
    // Throws OutputError: "Another extraction is writing this file: <path>"
    // while another run holds it, or the system's description.
    explicit OutputLock(const std::filesystem::path& file);
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

private:
    std::filesystem::path path_;
    long long handle_ = -1;
};

// Creates `path`, failing if it exists; the file is open for binary writing.
// Returns nullptr with errno set on failure.
std::FILE* createNewFile(const std::filesystem::path& path);
