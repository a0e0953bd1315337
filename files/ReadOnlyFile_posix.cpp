#include "ReadOnlyFile.h"

#include "SystemText.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReadOnlyFile::ReadOnlyFile(const std::string& path)
{
    // Without waiting for a writer, should the name be a FIFO by now.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        failure_ = errnoText(errno);
        return;
    }
    struct stat about { };
    if (::fstat(fd_, &about) != 0 || !S_ISREG(about.st_mode)) {
        close();
        return;
    }
    size_ = static_cast<std::uint64_t>(about.st_size);
}

ReadOnlyFile::~ReadOnlyFile()
{
    close();
}

bool ReadOnlyFile::isOpen() const noexcept
{
    return fd_ >= 0;
}

std::ptrdiff_t ReadOnlyFile::read(char* into, std::size_t size) noexcept
{
    for (;;) {
        const ssize_t got = ::read(fd_, into, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool ReadOnlyFile::seek(std::uint64_t offset) noexcept
{
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

void ReadOnlyFile::close() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
