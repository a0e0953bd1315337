#include "AbruptEnd.h"
#include "AbruptEndSystem.h"

#include <windows.h>

namespace AbruptEnd {

// The record is the handle, which must not outlive it.
void Record::closing() noexcept
{
    clear();
}

namespace System {

bool identify(const std::filesystem::path&, long long handle, File& file) noexcept
{
    file.handle = reinterpret_cast<HANDLE>(handle);
    return true;
}

// removeFiles() runs on the console's handler thread, never on one that
// changes the records.
void beginChange() noexcept { }
void endChange() noexcept { }

// Deleted once the process has ended and closed the handle.
void remove(const File& file) noexcept
{
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(file.handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// Not ExitProcess: the other threads are cut off where they are, not asked
// to run the libraries' exit code under a call still going.
void exitNow(int status) noexcept
{
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    for (;;)
        Sleep(INFINITE);
}

} // namespace System
} // namespace AbruptEnd
