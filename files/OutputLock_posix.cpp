#include "OutputLock.h"

#include "FileError.h"
#include "FileIdentity.h"
#include "LockRecord.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "NativePath.h"
#include "SystemText.h"

#include <cerrno>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What is wrong with a lock file that exists but cannot serve.
std::string whatIsWrong(const std::filesystem::path& lock, int error)
{
    struct stat about { };
    if (::lstat(lock.c_str(), &about) != 0)
        return errnoText(error);
    if (S_ISLNK(about.st_mode))
        return "it is a symbolic link";
    if (S_ISDIR(about.st_mode))
        return "it is a folder";
    if (!S_ISREG(about.st_mode))
        return "it is not a regular file";
    return errnoText(error);
}

// The temporary a lock records, if it is still the file the run made: a
// file the user gave the same name since is not it.
void removeRecordedTemporary(const std::filesystem::path& lock, std::string_view held, const std::string& fileName)
{
    const auto recorded = LockRecord::recorded(held, fileName);
    if (!recorded)
        return;
    const std::filesystem::path temporary = folderOf(lock) / recorded->name;
    struct stat about { };
    if (::lstat(temporary.c_str(), &about) == 0 && S_ISREG(about.st_mode) && about.st_dev == recorded->first &&
        about.st_ino == recorded->second)
        ::unlink(temporary.c_str());
}

} // namespace

OutputLock::OutputLock(const std::filesystem::path& file, const std::string& path)
    : path_(folderOf(file) / OutputSlot::lockName(FileIdentity::comparedName(file)))
{
    for (;;) {
        // Made and recorded before a second stop signal may end the process.
        const AbruptEnd::Uninterrupted making;
        // Never through a link (in a shared folder it could point anywhere),
        // never blocking on a pipe. A lock another user left may not be
        // writable: a lock on it needs only reading.
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | flags, 0666);
        int error = errno;
        if (fd < 0 && error == EACCES) {
            fd = ::open(path_.c_str(), O_RDONLY | flags);
            if (fd < 0 && errno != ENOENT)
                error = errno;
        }
        if (fd < 0) {
            struct stat about { };
            if (::lstat(path_.c_str(), &about) == 0)
                throw OutputError("The lock file cannot be used (" + whatIsWrong(path_, error) +
                                  "): " + path_.string());
            // No lock file, and none can be made: in a folder the user may
            // not write, the file itself is held (it is written in place);
            // else the folder is the problem.
            if ((error == EACCES || error == EPERM || error == EROFS) && holdFile(file, path, true))
                return;
            throw OutputError(aboutFile(errnoText(error), path));
        }
        struct stat held { };
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            error = errno;
            ::close(fd);
            throw OutputError("The lock file cannot be used (" + whatIsWrong(path_, error) + "): " + path_.string());
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw OutputError("Another extraction is writing this file: " + path);
            throw OutputError("The lock file cannot be used (" + errnoText(error) + "): " + path_.string());
        }
        // The previous holder removes the lock file as it lets go; a lock
        // taken on a removed file guards nothing: try again.
        struct stat named { };
        if (::lstat(path_.c_str(), &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        // A file of the user's that merely has the lock's name is neither
        // used nor removed.
        char record[512];
        const ssize_t size = ::pread(fd, record, sizeof record, 0);
        const std::string_view heldRecord(record, size > 0 ? static_cast<std::size_t>(size) : 0);
        if (size < 0 || !LockRecord::isLock(heldRecord)) {
            error = size < 0 ? errno : 0;
            ::close(fd);
            throw OutputError("The lock file cannot be used (" +
                              (error != 0 ? errnoText(error) : std::string("it holds something else")) +
                              "): " + path_.string());
        }
        removeRecordedTemporary(path_, heldRecord, FileIdentity::comparedName(file));
        handle_ = fd;
        // Another user's lock, opened for reading, records nothing.
        writable_ = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
        writeRecord(LockRecord::text());
        record_.set(path_, fd);
        // A run that holds the file alone (below) keeps this one off too.
        try {
            holdFile(file, path, false);
        } catch (...) {
            release();
            throw;
        }
        return;
    }
}

OutputLock::~OutputLock()
{
    release();
}

void OutputLock::release() noexcept
{
    // Only while the name is still the lock this run holds: a file put in
    // its place meanwhile (a page written there by rename, say) is not ours.
    struct stat held { };
    struct stat named { };
    const int fd = static_cast<int>(handle_);
    if (fd >= 0 && ::fstat(fd, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        ::unlink(path_.c_str());
    record_.clear();
    if (fd >= 0)
        ::close(fd);
    if (fileHandle_ >= 0)
        ::close(static_cast<int>(fileHandle_));
    handle_ = -1;
    fileHandle_ = -1;
}

bool OutputLock::holdFile(const std::filesystem::path& file, const std::string& path, bool alone)
{
    // Read-only and never blocking: the system's lock on the file that is
    // there now. Held by a run that has no lock beside it; a run that has
    // one only looks whether such a run holds it. Each takes its own lock
    // before it looks at the other's, so that of two runs at least one
    // sees the other.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat about { };
    if (::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        ::close(fd);
        return false;
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const int error = errno;
    if (!held || !alone)
        ::close(fd);
    if (!held && error == EWOULDBLOCK)
        throw OutputError("Another extraction is writing this file: " + path);
    // Where the file system takes no such lock, the lock beside serves, if any.
    if (!held || !alone)
        return true;
    fileHandle_ = fd;
    // A run that made the lock beside it meanwhile.
    const int beside = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const bool taken = beside >= 0 && ::flock(beside, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (beside >= 0)
        ::close(beside);
    if (taken) {
        release();
        throw OutputError("Another extraction is writing this file: " + path);
    }
    return true;
}

void OutputLock::guard(const std::filesystem::path& temporary)
{
    struct stat about { };
    if (::lstat(temporary.c_str(), &about) != 0)
        return;
    writeRecord(LockRecord::text(LockRecord::Temporary{temporary.filename().string(), about.st_dev, about.st_ino}));
}

void OutputLock::writeRecord(const std::string& text)
{
    // A record that cannot be written costs only the clean-up after a kill.
    const int fd = static_cast<int>(handle_);
    if (writable_ && ::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
    }
}
