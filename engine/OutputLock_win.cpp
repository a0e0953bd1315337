#include "OutputLock.h"

#include "FileError.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "NativePath.h"
#include "OutputSlotFiles.h"
#include "SystemText.h"

#include <windows.h>

OutputLock::OutputLock(const std::filesystem::path& file, const std::string& path)
    : path_((file.has_parent_path() ? file.parent_path() : std::filesystem::path(L".")) /
            nativePath(OutputSlot::lockName(enginePath(file.filename()))))
{
    const std::string lockName = enginePath(path_);
    // A link or a junction under the lock's name is never followed.
    const DWORD attributes = GetFileAttributesW(OutputSlotFiles::win32Path(path_).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw OutputError("The lock file cannot be used (it is a folder): " + lockName);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw OutputError("The lock file cannot be used (it is a symbolic link): " + lockName);
    // Opened without sharing and deleted when closed, by this program or by
    // the system when the program ends.
    const HANDLE handle =
        CreateFileW(OutputSlotFiles::win32Path(path_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION)
            throw OutputError("Another extraction is writing this file: " + path);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            throw OutputError(aboutFile(systemText(error), path));
        throw OutputError("The lock file cannot be used (" + systemText(error) + "): " + lockName);
    }
    handle_ = reinterpret_cast<long long>(handle);
}

OutputLock::~OutputLock()
{
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void OutputLock::guard(const std::filesystem::path&) { }

void OutputLock::writeRecord(const std::string&) { }
