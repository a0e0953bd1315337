/*
 * Describes a failed file call by the errno passed in.
 */
#include "FileError.h"

#include "SystemText.h"

#include <cerrno>

void clearFileError() noexcept
{
    errno = 0;
}

std::string lastFileErrorText(int error)
{
    return errnoText(error);
}
