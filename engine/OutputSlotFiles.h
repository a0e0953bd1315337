#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// The output slot's dealings with the file system, per OS
// (OutputSlotFiles_posix.cpp, OutputSlotFiles_win.cpp). Every failure is an
// OutputError whose text names the file the run was asked to write.
namespace OutputSlotFiles {

// The path as the system's calls take it at any length (on Windows with
// "\\?\" before a long one).
std::filesystem::path systemPath(const std::filesystem::path& path);
#ifdef _WIN32
// The form Win32 calls take for a path of any length.
std::wstring win32Path(const std::filesystem::path& path);
#endif

// What a named output file is, judged by what its opened descriptor is.
struct Target {
    // Absent and Regular files are replaced by a complete temporary;
    // anything else is written directly, through `direct`.
    enum class Kind { Absent, Regular, Direct };
    Kind kind = Kind::Absent;
    // The file a replacement puts in place: symbolic links followed.
    std::filesystem::path file;
    // Direct only: the stream, opened once by the write test.
    std::FILE* direct = nullptr;
};

// Finds what `path` is and, for a file written directly, opens it.
Target examine(const std::string& path);

// The checks a replacement must pass before anything is written: a file
// that could be written but not replaced, or not replaced with what it
// had, is refused here with the reason and what to do.
void checkReplaceable(const Target& target, const std::string& path);

// Creates the temporary `name` (no file of that name exists) with access
// for its owner alone, so that nobody else can open it while it is written.
// Returns nullptr with errno (and on Windows the last error) set when it
// cannot be created.
std::FILE* createTemporary(const std::filesystem::path& name);

// Gives the temporary what the file it replaces has (owner, group, mode and
// extended attributes on POSIX; attributes and access list on Windows), once
// its content is complete and just before it takes the file's place; for an
// absent file, what a new file would have had. Throws OutputError, naming
// `path`, when that cannot be kept.
void keepWhatFileHad(std::FILE* temporary, const Target& target, const std::string& path);

// The stream's descriptor (POSIX) or handle (Windows).
long long fileHandle(std::FILE* file);

// Starts writing what the stream holds to the disk, without waiting for it,
// so that finish() has less to wait for. Nothing where the system has no
// such call, or for a stream other than a regular file.
void startWriteback(std::FILE* file);

// Writes what the stream holds to the disk and closes it. Returns the
// system's words on failure, else an empty text.
std::string finish(std::FILE* file);

// Puts the temporary in the file's place in one step and makes the change
// durable. Returns the system's words on failure, else an empty text.
std::string replace(const std::filesystem::path& temporary, const std::filesystem::path& file);

} // namespace OutputSlotFiles
