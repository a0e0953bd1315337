#include "OutputLock.h"

#include "FileError.h"
#include "FileIdentity.h"
#include "LockRecord.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "NativePath.h"

#include <cerrno>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string described(int error)
{
    return std::generic_category().message(error);
}

// What is wrong with a lock file that exists but cannot serve.
std::string whatIsWrong(const std::filesystem::path& lock, int error)
{
    struct stat about { };
    if (::lstat(lock.c_str(), &about) != 0)
        return described(error);
    if (S_ISLNK(about.st_mode))
        return "it is a symbolic link";
    if (S_ISDIR(about.st_mode))
        return "it is a folder";
    if (!S_ISREG(about.st_mode))
        return "it is not a regular file";
    return described(error);
}

// The temporary a lock records, if it is still the file the run made: a
// file the user gave the same name since is not it.
void removeRecordedTemporary(const std::filesystem::path& lock, std::string_view held, const std::string& fileName)
{
    const auto recorded = LockRecord::recorded(held, fileName);
    if (!recorded)
        return;
    const std::filesystem::path temporary = lock.parent_path() / recorded->name;
    struct stat about { };
    if (::lstat(temporary.c_str(), &about) == 0 && S_ISREG(about.st_mode) && about.st_dev == recorded->first &&
        about.st_ino == recorded->second)
        ::unlink(temporary.c_str());
}

} // namespace

OutputLock::OutputLock(const std::filesystem::path& file, const std::string& path)
    : path_((file.has_parent_path() ? file.parent_path() : std::filesystem::path(".")) /
            OutputSlot::lockName(FileIdentity::comparedName(file)))
{
    for (;;) {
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
            if (::lstat(path_.c_str(), &about) != 0)
                // No lock file and none can be made: the folder is the problem.
                throw OutputError(aboutFile(described(error), path));
            throw OutputError("The lock file cannot be used (" + whatIsWrong(path_, error) + "): " + path_.string());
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
            throw OutputError("The lock file cannot be used (" + described(error) + "): " + path_.string());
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
                              (error != 0 ? described(error) : std::string("it holds something else")) +
                              "): " + path_.string());
        }
        removeRecordedTemporary(path_, heldRecord, FileIdentity::comparedName(file));
        handle_ = fd;
        // Another user's lock, opened for reading, records nothing.
        writable_ = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
        writeRecord(LockRecord::text());
        record_.set(path_, fd);
        return;
    }
}

OutputLock::~OutputLock()
{
    // Only while the name is still the lock this run holds: a file put in
    // its place meanwhile (a page written there by rename, say) is not ours.
    struct stat held { };
    struct stat named { };
    const int fd = static_cast<int>(handle_);
    if (::fstat(fd, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        ::unlink(path_.c_str());
    record_.clear();
    ::close(fd);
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
