#include "AbruptEnd.h"
#include "AbruptEndSystem.h"

#include <csignal>
#include <cstring>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AbruptEnd {

void Record::closing() noexcept { }

namespace System {
namespace {

// The thread's mask before a change: every signal is blocked meanwhile, so
// that a handler that ends the process never waits on its own thread.
thread_local sigset_t maskBefore;

} // namespace

bool identify(const std::filesystem::path& path, long long handle, File& file) noexcept
{
    struct stat about { };
    const std::string& name = path.native();
    if (name.size() >= sizeof file.path || ::fstat(static_cast<int>(handle), &about) != 0)
        return false;
    std::memcpy(file.path, name.c_str(), name.size() + 1);
    file.device = about.st_dev;
    file.inode = about.st_ino;
    return true;
}

void beginChange() noexcept
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &maskBefore);
}

void endChange() noexcept
{
    pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
}

void remove(const File& file) noexcept
{
    struct stat about { };
    if (::lstat(file.path, &about) == 0 && S_ISREG(about.st_mode) && about.st_dev == file.device &&
        about.st_ino == file.inode)
        ::unlink(file.path);
}

void exitNow(int status) noexcept
{
    ::_exit(status);
}

} // namespace System
} // namespace AbruptEnd
