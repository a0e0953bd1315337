#include "FileIdentity.h"

#include "NativePath.h"

#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace FileIdentity {

namespace {

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const std::string& path)
{
    struct stat about { };
    if (::stat(path.c_str(), &about) != 0)
        return std::nullopt;
    return Identity{about.st_dev, about.st_ino};
}

// The file a name leads to that does not exist yet: symbolic links followed
// one by one (a dangling one names the file it would create), then the
// folders resolved.
fs::path absentFile(const std::string& path)
{
    fs::path file(path);
    std::error_code error;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(file, error)); ++hops) {
        const fs::path next = fs::read_symlink(file, error);
        if (error)
            break;
        file = next.is_absolute() ? next : folderOf(file) / next;
    }
    const fs::path resolved = fs::weakly_canonical(file, error);
    return error ? fs::absolute(file, error).lexically_normal() : resolved;
}

} // namespace

bool sameFile(const std::string& first, const std::string& second)
{
    const auto a = identityOf(first);
    const auto b = identityOf(second);
    if (a || b)
        return a == b;
    return absentFile(first) == absentFile(second);
}

bool isStandardOutput(const std::string& path)
{
    struct stat out { };
    const auto file = identityOf(path);
    return file && ::fstat(STDOUT_FILENO, &out) == 0 && *file == Identity{out.st_dev, out.st_ino};
}

std::string comparedName(const fs::path& file)
{
    return enginePath(file.filename());
}

} // namespace FileIdentity
