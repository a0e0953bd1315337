#include "OutputSlotFiles.h"

#include "AbruptEnd.h"
#include "FileError.h"
#include "NativePath.h"
#include "OutputError.h"
#include "SystemText.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace OutputSlotFiles {

namespace {

[[noreturn]] void failFor(const std::string& path, int error)
{
    throw OutputError(aboutFile(errnoText(error), path));
}

// A descriptor closed when it leaves scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) { }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool onProcFileSystem(const fs::path& folder)
{
    struct statfs about { };
    return ::statfs(folder.c_str(), &about) == 0 && about.f_type == PROC_SUPER_MAGIC;
}

struct Resolved {
    fs::path file;
    // Reached through a descriptor's link in /proc (/dev/stdout, /dev/fd/N):
    // what it names is an open file of some process, not a path to replace.
    bool throughDescriptor = false;
};

// Symbolic links followed one by one, so that the link stays and its
// target (present or not) is replaced.
Resolved resolve(const std::string& path)
{
    fs::path target(path);
    for (int hops = 0;; ++hops) {
        struct stat link { };
        if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return {target, false};
        if (onProcFileSystem(folderOf(target)))
            return {target, true};
        if (hops == 40)
            failFor(path, ELOOP);
        std::error_code error;
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            failFor(path, error.value());
        target = next.is_absolute() ? next : folderOf(target) / next;
    }
}

// The descriptor's link in /proc for one of this process's own descriptors
// (/proc/self/fd/N): the descriptor's number, else -1.
int ownDescriptor(const fs::path& link)
{
    std::error_code error;
    const fs::path folder = fs::canonical(folderOf(link), error);
    if (error || folder != fs::path("/proc/" + std::to_string(::getpid()) + "/fd"))
        return -1;
    const std::string name = link.filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9)
        return -1;
    return std::stoi(name);
}

std::FILE* streamOn(int fd, const std::string& path)
{
    Descriptor owned(fd);
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream)
        failFor(path, errno);
    owned.release();
    return stream;
}

bool inOurGroups(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? count : 0);
    const int listed = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < listed; ++i)
        if (groups[i] == group)
            return true;
    return false;
}

// Whether the file is the root of a mount of its own (a bind-mounted file),
// which no rename can replace.
bool isMountRoot(const fs::path& file)
{
    struct statx about { };
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BASIC_STATS, &about) == 0 &&
        (about.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (about.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    struct stat own { };
    struct stat folder { };
    return ::stat(file.c_str(), &own) == 0 && ::stat(folderOf(file).c_str(), &folder) == 0 &&
           own.st_dev != folder.st_dev;
}

// Extended attributes whose loss the file's owner would notice: their own
// (user.*) and the POSIX ACLs (system.posix_acl_*). Others (security.*,
// trusted.*) belong to the system, which sets them for a new file itself.
bool mustBeKept(const std::string& name)
{
    return name.starts_with("user.") || name.starts_with("system.posix_acl_");
}

// Copies every extended attribute (the POSIX ACLs among them) of `from` to
// the descriptor; false with errno set when one that must be kept cannot be.
bool copyAttributes(const fs::path& from, int to)
{
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    std::vector<char> names(static_cast<std::size_t>(size) + 1);
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size < 0)
        return false;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
        value.resize(length > 0 ? static_cast<std::size_t>(length) : 1);
        const ssize_t read = length < 0 ? -1 : ::getxattr(from.c_str(), name, value.data(), value.size());
        if ((read < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0) != 0) &&
            mustBeKept(name))
            return false;
    }
    return true;
}

// The process's umask, which a new file's mode would have met. Read, not set
// and put back: other threads may be creating files meanwhile.
mode_t creationMask()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        std::fclose(status);
    }
    return static_cast<mode_t>(mask);
}

// The user's temporary folder: TMPDIR, else /tmp.
fs::path temporaryFolder()
{
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : folder;
}

// A file without a name in `folder`, for its owner alone; -1 with errno set.
int unnamedIn(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // A file system without unnamed files: a name of its own, removed at once.
    std::string name = (folder / ".relvanta-XXXXXX").string();
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

// Copies the first `size` bytes of `from` over the start of `to`: by the
// kernel where it can, else through a buffer. False with errno set.
bool copyBytes(int from, int to, off_t size)
{
    off_t in = 0;
    off_t out = 0;
    while (in < size) {
        const ssize_t copied = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(size - in), 0);
        if (copied > 0 || (copied < 0 && errno == EINTR))
            continue;
        if (copied == 0) {
            errno = EIO; // shorter than it was
            return false;
        }
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break;
    }
    std::vector<char> block(std::size_t{1} << 20);
    while (in < size) {
        const ssize_t got = ::pread(from, block.data(), std::min<std::size_t>(block.size(), size - in), in);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            errno = got == 0 ? EIO : errno;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(to, block.data() + done, static_cast<std::size_t>(got - done), out);
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
            out += put;
        }
        in += got;
    }
    return true;
}

// The first `size` bytes of `from` in a new file of the user's temporary
// folder, for its owner alone: its path, or the system's words for why not.
struct Kept {
    std::string path;
    std::string failure;
};

Kept keepCopy(int from, off_t size, const char* what)
{
    std::string name = (temporaryFolder() / (std::string("relvanta-") + what + "-XXXXXX.txt")).string();
    const Descriptor copy(::mkostemps(name.data(), 4, O_CLOEXEC));
    if (copy.get() < 0)
        return {{}, errnoText(errno)};
    if (!copyBytes(from, copy.get(), size) || ::fsync(copy.get()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        return {{}, errnoText(error)};
    }
    return {name, {}};
}

std::string whereKept(const Kept& kept)
{
    return kept.failure.empty() ? kept.path : "no file (" + kept.failure + ")";
}

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

} // namespace

fs::path systemPath(const fs::path& path)
{
    return path;
}

Target examine(const std::string& path)
{
    const Resolved resolved = resolve(path);
    Target target;
    target.file = resolved.file;
    if (resolved.throughDescriptor) {
        // One of this process's own descriptors (/dev/stdout): written
        // through a copy of it, so that a log it appends to stays appended
        // to, and what the program prints after it follows it.
        if (const int own = ownDescriptor(resolved.file); own >= 0) {
            const int copy = ::fcntl(own, F_DUPFD_CLOEXEC, 3);
            if (copy < 0)
                failFor(path, errno);
            target.kind = Target::Kind::Direct;
            target.direct = streamOn(copy, path);
            return target;
        }
    }
    // Never blocks: a FIFO without a reader fails at once (ENXIO). Opening
    // for writing without truncating proves the file may be written
    // without changing a byte or its times.
    Descriptor fd(::open(resolved.file.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        struct stat about { };
        const bool known = ::stat(resolved.file.c_str(), &about) == 0;
        if (error == ENOENT && !known)
            return target;
        if (error == ENXIO && known && S_ISFIFO(about.st_mode))
            throw OutputError("No program is reading the pipe: " + path);
        failFor(path, error);
    }
    struct stat about { };
    if (::fstat(fd.get(), &about) != 0)
        failFor(path, errno);
    if (S_ISREG(about.st_mode) && !resolved.throughDescriptor) {
        target.kind = Target::Kind::Regular;
        return target;
    }
    // A pipe, a terminal, a device, or a file another process has open as
    // one of its descriptors: written where it stands, once. A file reached
    // that way is added to, never replaced.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, (flags & ~O_NONBLOCK) | (S_ISREG(about.st_mode) ? O_APPEND : 0)) != 0)
        failFor(path, errno);
    target.kind = Target::Kind::Direct;
    target.direct = streamOn(fd.release(), path);
    return target;
}

void chooseReplacement(Target& target, const std::string& path)
{
    if (target.kind != Target::Kind::Regular)
        return;
    struct stat file { };
    if (::stat(target.file.c_str(), &file) != 0)
        failFor(path, errno);
    // A file mounted on its own takes no rename; a folder the user may not
    // write takes none either.
    bool inPlace =
        isMountRoot(target.file) ||
        (::faccessat(AT_FDCWD, folderOf(target.file).c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES);
    // Root may give a replacement any owner; anyone else only their own and
    // a group of theirs (which also covers a sticky folder, where only a
    // file's owner may replace it).
    const uid_t user = ::geteuid();
    if (user != 0 && (file.st_uid != user || !inOurGroups(file.st_gid)))
        inPlace = true;
    if (inPlace && ::faccessat(AT_FDCWD, target.file.c_str(), R_OK, AT_EACCESS) != 0)
        throw OutputError("The file may be written but not read, so it cannot be written in place safely: " + path +
                          ". Ask for read access to it, or write another file.");
    target.inPlace = inPlace;
}

long long fileHandle(std::FILE* file)
{
    return ::fileno(file);
}

std::FILE* createTemporary(const fs::path& name)
{
    // Readable too: a file written in place is copied from it.
    Descriptor fd(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(fd.get(), "wb");
    if (!stream) {
        const int error = errno;
        ::unlink(name.c_str());
        errno = error;
        return nullptr;
    }
    fd.release();
    return stream;
}

std::FILE* createUnnamedTemporary(const fs::path& beside)
{
    int fd = unnamedIn(beside);
    if (fd < 0)
        fd = unnamedIn(temporaryFolder());
    if (fd < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(fd, "w+b");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

void keepWhatFileHad(std::FILE* temporary, const Target& target, const std::string& path)
{
    const int fd = ::fileno(temporary);
    int error = 0;
    if (target.kind == Target::Kind::Regular) {
        struct stat file { };
        error = ::stat(target.file.c_str(), &file) != 0 ? errno : 0;
        // Owner first: a change of owner clears the set-id bits the mode
        // then puts back.
        if (error == 0 && (file.st_uid != ::geteuid() || file.st_gid != ::getegid()) &&
            ::fchown(fd, file.st_uid, file.st_gid) != 0)
            error = errno;
        if (error == 0 && ::fchmod(fd, file.st_mode & 07777) != 0)
            error = errno;
        if (error == 0 && !copyAttributes(target.file, fd))
            error = errno;
    } else if (::fchmod(fd, 0666 & ~creationMask()) != 0) {
        error = errno;
    }
    if (error != 0)
        throw OutputError("What the file had (owner, mode, extended attributes) could not be kept (" +
                          errnoText(error) + "): " + path);
}

void startWriteback(std::FILE* file)
{
#ifdef SYNC_FILE_RANGE_WRITE
    // A hint: where the file system has no use for it, finish() does it all.
    if (std::fflush(file) == 0)
        ::sync_file_range(::fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
}

std::string finish(std::FILE* file)
{
    errno = 0;
    int error = std::fflush(file) != 0 || std::ferror(file) ? (errno ? errno : EIO) : 0;
    // A regular file reaches the disk before it takes the old one's place;
    // a pipe or a terminal has nothing to sync.
    struct stat about { };
    if (error == 0 && ::fstat(::fileno(file), &about) == 0 && S_ISREG(about.st_mode) && ::fsync(::fileno(file)) != 0)
        error = errno;
    if (std::fclose(file) != 0 && error == 0)
        error = errno ? errno : EIO;
    return error != 0 ? errnoText(error) : std::string();
}

std::string replace(const fs::path& temporary, const fs::path& file)
{
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        return errnoText(errno);
    // The rename itself is durable once the folder is.
    const Descriptor folder(::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return {};
}

std::string overwrite(std::FILE* temporary, const Target& target, const std::string& path)
{
    if (std::fflush(temporary) != 0)
        return errnoText(errno ? errno : EIO);
    const int fresh = ::fileno(temporary);
    struct stat made { };
    if (::fstat(fresh, &made) != 0)
        return errnoText(errno);
    const Descriptor file(::open(target.file.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat held { };
    if (file.get() < 0 || ::fstat(file.get(), &held) != 0)
        return errnoText(errno);
    if (!S_ISREG(held.st_mode))
        return "It is no longer a regular file";
    // A second stop signal waits for the file to be whole: what it held
    // is put back below, then the process ends.
    const AbruptEnd::Uninterrupted overwriting;
    // What the file holds now, to be put back should the writing fail.
    const std::unique_ptr<std::FILE, FileCloser> previous(createUnnamedTemporary(folderOf(target.file)));
    if (!previous || !copyBytes(file.get(), ::fileno(previous.get()), held.st_size))
        return errnoText(errno);
    if (copyBytes(fresh, file.get(), made.st_size) && ::ftruncate(file.get(), made.st_size) == 0 &&
        ::fsync(file.get()) == 0 && !AbruptEnd::Uninterrupted::endAsked())
        return {};
    const int error = AbruptEnd::Uninterrupted::endAsked() ? EINTR : errno;
    if (copyBytes(::fileno(previous.get()), file.get(), held.st_size) && ::ftruncate(file.get(), held.st_size) == 0 &&
        ::fsync(file.get()) == 0)
        return errnoText(error);
    const int lost = errno;
    const Kept before = keepCopy(::fileno(previous.get()), held.st_size, "previous");
    const Kept after = keepCopy(fresh, made.st_size, "new");
    throw FileNotPutBack("The file could not be written (" + errnoText(error) + "), nor what it held put back (" +
                         errnoText(lost) + "): " + path + ". What it held is in " + whereKept(before) +
                         ", the new content in " + whereKept(after) + ".");
}

} // namespace OutputSlotFiles
