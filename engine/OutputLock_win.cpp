#include "OutputLock.h"

#include "OutputError.h"
#include "SystemText.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <string>

OutputLock::OutputLock(const std::filesystem::path& file) : path_(file.wstring() + L".lock")
{
    // Opened without sharing and deleted when closed, by this program or by
    // the system when the program ends.
    const HANDLE handle = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION)
            throw OutputError("Another extraction is writing this file: " + file.string());
        throw OutputError(systemText(error));
    }
    handle_ = reinterpret_cast<long long>(handle);
}

OutputLock::~OutputLock()
{
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::FILE* createNewFile(const std::filesystem::path& path)
{
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        _close(fd);
        _wunlink(path.c_str());
        errno = error;
    }
    return file;
}
