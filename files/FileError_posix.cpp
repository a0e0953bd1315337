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
