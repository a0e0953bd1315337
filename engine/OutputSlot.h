#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// The program's single output file. The run's write test, the relationship
// statements and the primary keys all go through one slot, so a second open
// while a file is open fails ("File already open"). Lines end with CR LF on
// every platform; bytes are written as given.
class OutputSlot {
public:
    OutputSlot();
    ~OutputSlot();
    OutputSlot(const OutputSlot&) = delete;
    OutputSlot& operator=(const OutputSlot&) = delete;

    // Creates the file, or empties it. Throws OutputError.
    void open(const std::string& path);
    // Writes the text and CR LF. Throws OutputError; the file keeps every
    // byte written before the failure.
    void writeLine(std::string_view text);
    // Flushes and closes; closing a closed slot does nothing. Throws
    // OutputError when the last bytes cannot be written (the slot is closed
    // all the same).
    void close();
    bool isOpen() const noexcept { return file_ != nullptr; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const noexcept;
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
};
