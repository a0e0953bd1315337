#include "OutputLock.h"

#include "FileError.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "NativePath.h"

#include <cerrno>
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

} // namespace

OutputLock::OutputLock(const std::filesystem::path& file, const std::string& path)
    : path_((file.has_parent_path() ? file.parent_path() : std::filesystem::path(".")) /
            OutputSlot::lockName(enginePath(file.filename())))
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
        if (::lstat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            handle_ = fd;
            return;
        }
        ::close(fd);
    }
}

OutputLock::~OutputLock()
{
    ::unlink(path_.c_str());
    ::close(static_cast<int>(handle_));
}
