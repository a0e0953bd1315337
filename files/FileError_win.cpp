/*
 * Prefers Windows' last error to errno, so a stale one must be cleared before the call.
 */
#include "FileError.h"

#include "SystemText.h"

#include <windows.h>

#include <cerrno>

void clearFileError() noexcept
{
    errno = 0;
    SetLastError(ERROR_SUCCESS);
}

std::string lastFileErrorText(int error)
{
    const DWORD code = GetLastError();
    return code != ERROR_SUCCESS ? systemText(code) : errnoText(error);
}
