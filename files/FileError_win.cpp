#include "FileError.h"

#include "SystemText.h"

#include <windows.h>

#include <cerrno>
#include <system_error>

void clearFileError() noexcept
{
    errno = 0;
    SetLastError(ERROR_SUCCESS);
}

std::string lastFileErrorText(int error)
{
    const DWORD code = GetLastError();
    return code != ERROR_SUCCESS ? systemText(code) : std::generic_category().message(error);
}
