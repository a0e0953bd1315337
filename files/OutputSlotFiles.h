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
    // Regular only: the file is written in place, from a complete
    // temporary, where a replacement could not take its place as it is (its
    // folder takes no rename, it is mounted on its own, a replacement could
    // not have its owner or group). Set by chooseReplacement.
    bool inPlace = false;
};

// Finds what `path` is and, for a file written directly, opens it.
Target examine(const std::string& path);

// Decides, before anything is written, how a regular file is written:
// replaced by its complete temporary, or where that cannot keep it as it is,
// overwritten in place from it (target.inPlace). A file that can be neither
// is refused here with the reason and what to do.
void chooseReplacement(Target& target, const std::string& path);

// Creates the temporary `name` (no file of that name exists) with access
// for its owner alone, so that nobody else can open it while it is written.
// Returns nullptr with errno (and on Windows the last error) set when it
// cannot be created.
std::FILE* createTemporary(const std::filesystem::path& name);

// Creates a temporary without a name, private to its owner, that is gone
// once closed however the process ends: in the folder `beside` where one can
// be made there, else in the user's temporary folder. Returns nullptr with
// errno (and on Windows the last error) set when none can be created.
std::FILE* createUnnamedTemporary(const std::filesystem::path& beside);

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

// Overwrites the file in place with the complete temporary's content (from
// its start, then cut to that length) and makes it durable. A copy of the
// file's content is taken first, into an unnamed temporary, and written back
// when the overwriting fails: the system's words are returned, the file as it
// was. Empty on success. When even the copy cannot be written back, both
// contents are kept in files of their own and the FileNotPutBack thrown
// names them and `path`.
std::string overwrite(std::FILE* temporary, const Target& target, const std::string& path);

} // namespace OutputSlotFiles
