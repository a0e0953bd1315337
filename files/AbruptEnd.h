#pragma once

#include <filesystem>

// The files of a run's own that exist only while it writes (the temporaries
// of the import file and the report, the locks beside them), recorded while
// they exist, so that a process told to end at once (a second stop signal)
// removes them before it goes: removeFiles() is async-signal-safe.
namespace AbruptEnd {

// One such file. Set once the file is made and open; closing() just before
// its handle closes, clear() once it is removed or is ours no more (renamed
// into the user's file's place).
class Record {
public:
    Record() noexcept = default;
    ~Record() { clear(); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // `handle` is the open file: a descriptor on POSIX (its identity is
    // taken from it; a path longer than the system's limit is not recorded),
    // a HANDLE with DELETE access on Windows.
    void set(const std::filesystem::path& file, long long handle) noexcept;
    // On Windows the record ends here (it is the handle); on POSIX it holds
    // on to the name and identity until clear().
    void closing() noexcept;
    void clear() noexcept;

private:
    int entry_ = -1;
};

// Removes every file recorded, the latest first, each only while its name
// still reaches the file recorded (on Windows: through its handle, deleted
// as the process ends). From then on no record changes: a thread that tries
// waits for the end of the process, which must follow at once.
void removeFiles() noexcept;

// Ends the process at once with `status`, the files recorded removed first
// (async-signal-safe). Asked while a step that may not be cut is under way
// (an Uninterrupted is held), it returns: the end comes when that is over.
void endNow(int status) noexcept;

// Held while a step runs that an end may not cut: a file of ours made and
// not yet recorded (so that none is left behind), or the user's file
// written over in place (so that it is whole again first: endAsked() tells
// the writing to put back what the file held). An end asked meanwhile
// waits for the destructor. Such a step never waits on anything outside.
class Uninterrupted {
public:
    Uninterrupted() noexcept;
    ~Uninterrupted();
    Uninterrupted(const Uninterrupted&) = delete;
    Uninterrupted& operator=(const Uninterrupted&) = delete;

    static bool endAsked() noexcept;
};

} // namespace AbruptEnd
