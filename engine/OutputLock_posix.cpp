#include "OutputLock.h"

#include "OutputError.h"

#include <cerrno>
#include <cstdio>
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

} // namespace

OutputLock::OutputLock(const std::filesystem::path& file) : path_(file.string() + ".lock")
{
    for (;;) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            throw OutputError(described(errno));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw OutputError("Another extraction is writing this file: " + file.string());
            throw OutputError(described(error));
        }
        // The previous holder removes the lock file as it lets go; a lock
        // taken on a removed file guards nothing: try again.
        struct stat held { };
        struct stat named { };
        if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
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

std::FILE* createNewFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
    }
    return file;
}
