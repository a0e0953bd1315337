#pragma once

#include "AbruptEnd.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

class OutputLock;

// The program's single output file. The run's write test, the relationship
// statements and the primary keys all go through one slot, so a second open
// while a file is open fails ("File already open"). Lines end with CR LF on
// every platform; bytes are written as given.
//
// What a file is, is judged by what its opened descriptor is, not by its
// name. A regular (or absent) file is written complete before it changes:
// the statements go into a new temporary file beside it, private to its
// owner while written, which takes the file's place (its owner, group, mode
// and extended attributes given to it once complete, a symbolic link
// followed to its target) only when close() succeeds; any other end
// removes the temporary and leaves the file as it was. A file that may be
// written but not replaced so (its folder takes no rename, it is mounted on
// its own, a replacement could not have its owner or group) is written in
// place instead: the statements go into an unnamed temporary, private to
// its owner (beside the file where it can be, else in the user's temporary
// folder), which close() copies over the file, having taken a copy of what
// the file held to put back should that fail. A pipe, a terminal,
// a device or a socket is written directly, and so is a file reached
// through a process's descriptor (/dev/stdout, /dev/fd/N), which is added
// to, never replaced.
class OutputSlot {
public:
    OutputSlot();
    ~OutputSlot();
    OutputSlot(const OutputSlot&) = delete;
    OutputSlot& operator=(const OutputSlot&) = delete;

    // Holds the slot for one run on `path` from its write test to its end:
    // while it lives, the slot opens no other file, and no other run (in
    // this program or another) can hold the same file. Construction is the
    // write test: it proves the file can be written and replaced (or
    // written in place), without changing it, and removes the temporaries
    // that killed runs left for it (a killed run's lock records the one it
    // left). A file written directly is opened here, once, and stays open
    // for the run. Throws OutputError, whose text names the file.
    class Reservation {
    public:
        // Discard: a run that writes nowhere (the lines still reach the
        // slot's observer); no lock and no write test.
        enum class Mode { Write, Discard };
        Reservation(OutputSlot& slot, const std::string& path, Mode mode = Mode::Write);
        ~Reservation();
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

        // Whether the named file existed when the run began.
        bool fileExisted() const noexcept { return existed_; }
        // Whether it is written in place (a device, a pipe): a failed run
        // then leaves it incomplete.
        bool writtenDirectly() const noexcept { return direct_; }

    private:
        OutputSlot& slot_;
        std::unique_ptr<OutputLock> lock_;
        bool existed_ = false;
        bool direct_ = false;
    };

    // Starts writing the file (into its temporary). Throws OutputError.
    void open(const std::string& path);
    // Writes the text and CR LF. Throws OutputError.
    void writeLine(std::string_view text);
    // The same for a line made of parts.
    void writeLine(std::initializer_list<std::string_view> parts);
    // Writes lines that each end with CR LF already. Throws OutputError.
    void writeLines(std::string_view lines);
    // Finishes the file and puts it in place; closing a closed slot does
    // nothing. Throws OutputError when the last bytes cannot be written or
    // the file cannot be replaced (the slot is closed, the file unchanged).
    void close();
    // Ends the file without putting it in place. Never throws.
    void cancel() noexcept;
    bool isOpen() const noexcept { return file_ != nullptr || discardOpen_; }
    // The file a run holds the slot for; empty when none does.
    const std::string& reservedPath() const noexcept { return reservedFor_; }

    // The names of its own the slot gives beside a file of that name: short
    // and of fixed length, so that they fit beside any name the system
    // accepts (".relvanta-<hash>.lock", ".relvanta-<hash>-<random>.tmp").
    static std::string lockName(const std::string& fileName);
    static bool isTemporaryName(std::string_view name, const std::string& fileName);

    // Hears what is written, whole lines each ending in CR LF, a block at a
    // time; none by default.
    void setObserver(std::function<void(std::string_view)> observer) { observer_ = std::move(observer); }
    // Called when close() begins on an open file, before its last bytes are
    // written and it takes the place of the file it replaces (which a reader
    // of that file must have closed by then); what it throws ends the close
    // as a failure does, the file as it was. None by default.
    void setClosing(std::function<void()> closing) { closing_ = std::move(closing); }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const noexcept;
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::unique_ptr<std::FILE, FileCloser> held_; // a direct file opened by the write test
    std::filesystem::path target_;                // the file that close() replaces
    std::filesystem::path temporary_;             // empty when writing directly
    AbruptEnd::Record temporaryRecord_;           // the temporary, for a process ended at once
    std::string reservedFor_;                     // the path a run holds the slot for
    std::string writing_;                         // the path open() was given, for messages
    bool replacesFile_ = false;                   // the temporary takes an existing file's place
    bool inPlace_ = false;                        // the temporary (unnamed) is copied over the file
    OutputLock* guard_ = nullptr;                 // the reservation's lock, which records the temporary
    bool discarding_ = false;                     // reserved by a run that writes nowhere
    bool discardOpen_ = false;
    std::function<void(std::string_view)> observer_;
    std::function<void()> closing_;
    // Lines not yet handed to the file, gathered in a buffer of our own: one
    // locked stdio call per block rather than two per line.
    static constexpr std::size_t pendingBlock = 1 << 16;
    std::unique_ptr<char[]> pending_;
    std::size_t pendingRoom_ = 0;
    std::size_t pendingUsed_ = 0;
    // The disk begins writing the temporary every megabyte (measured: at 8
    // the sync of a small file waited for all of it).
    static constexpr std::size_t writebackBlock = 1 << 20;
    std::size_t unsynced_ = 0; // bytes handed to the file since its writeback last began
    // Gives the temporary what the file it replaces has. Throws OutputError.
    void keepWhatFileHad();
    char* roomFor(std::size_t length);
    void writePending();
    void writeBytes(const char* bytes, std::size_t size);
};
