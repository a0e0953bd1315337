#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file opened only to be read, as the file a run replaces is read beside
// the run (ReadOnlyFile_posix.cpp, ReadOnlyFile_win.cpp). It lets others
// write, rename and delete the file meanwhile: on Windows a file held open
// otherwise could neither pass the run's checks nor be replaced.
class ReadOnlyFile {
public:
    // Opens `path`. Not open when it cannot be, failure() saying why, or
    // when what it opened is no regular file (a FIFO, a device), which is
    // closed again unread.
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const noexcept;
    // The system's words for why it could not be opened; empty otherwise.
    const std::string& failure() const noexcept { return failure_; }
    // Its size when it was opened.
    std::uint64_t size() const noexcept { return size_; }

    // Reads up to `size` bytes from where the last read or seek left off:
    // how many (0 at the end), or -1 when it cannot be read.
    std::ptrdiff_t read(char* into, std::size_t size) noexcept;
    // Moves to `offset`; false when it cannot.
    bool seek(std::uint64_t offset) noexcept;
    void close() noexcept;

private:
#ifdef _WIN32
    void* handle_;
#else
    int fd_ = -1;
#endif
    std::uint64_t size_ = 0;
    std::string failure_;
};
