#pragma once

#include <filesystem>

// AbruptEnd's per-OS half.
namespace AbruptEnd::System {

#ifdef _WIN32
struct File {
    void* handle;
};
#else
struct File {
    unsigned long long device;
    unsigned long long inode;
    char path[4096];
};
#endif

// Fills `file` from the open handle; false when it cannot be recorded.
bool identify(const std::filesystem::path& path, long long handle, File& file) noexcept;

// Around a change of the records, on the thread that makes it: nothing that
// calls removeFiles() may then run on that thread (a signal handler).
void beginChange() noexcept;
void endChange() noexcept;

// Removes the file recorded, when it is still that file.
void remove(const File& file) noexcept;

// Ends the process at once, no exit handlers run (async-signal-safe).
[[noreturn]] void exitNow(int status) noexcept;

} // namespace AbruptEnd::System
