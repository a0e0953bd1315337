#include "FileIdentity.h"

#include "NativePath.h"

#include <system_error>

namespace FileIdentity {

bool sameFile(const std::string& first, const std::string& second)
{
    std::error_code error;
    const auto a = std::filesystem::weakly_canonical(nativePath(first), error);
    const auto b = std::filesystem::weakly_canonical(nativePath(second), error);
    return !error && a == b;
}

bool isStandardOutput(const std::string&)
{
    return false;
}

std::string comparedName(const std::filesystem::path& file)
{
    return enginePath(file.filename());
}

} // namespace FileIdentity
