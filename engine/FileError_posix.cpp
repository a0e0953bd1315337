#include "FileError.h"

#include <cerrno>
#include <system_error>

void clearFileError() noexcept
{
    errno = 0;
}

std::string lastFileErrorText(int error)
{
    return std::generic_category().message(error);
}

std::string replaceFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code renamed;
    std::filesystem::rename(from, to, renamed);
    return renamed ? renamed.message() : std::string();
}
