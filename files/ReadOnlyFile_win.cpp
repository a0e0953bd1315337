#include "ReadOnlyFile.h"

#include "NativePath.h"
#include "OutputSlotFiles.h"
#include "SystemText.h"

#include <windows.h>

#include <algorithm>
#include <limits>

ReadOnlyFile::ReadOnlyFile(const std::string& path)
    : handle_(CreateFileW(OutputSlotFiles::win32Path(nativePath(path)).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr))
{
    if (handle_ == INVALID_HANDLE_VALUE) {
        failure_ = systemText(GetLastError());
        return;
    }
    LARGE_INTEGER size{};
    if (GetFileType(handle_) != FILE_TYPE_DISK || !GetFileSizeEx(handle_, &size)) {
        close();
        return;
    }
    size_ = static_cast<std::uint64_t>(size.QuadPart);
}

ReadOnlyFile::~ReadOnlyFile()
{
    close();
}

bool ReadOnlyFile::isOpen() const noexcept
{
    return handle_ != INVALID_HANDLE_VALUE;
}

std::ptrdiff_t ReadOnlyFile::read(char* into, std::size_t size) noexcept
{
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
    if (!ReadFile(handle_, into, wanted, &got, nullptr))
        return -1;
    return static_cast<std::ptrdiff_t>(got);
}

bool ReadOnlyFile::seek(std::uint64_t offset) noexcept
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != 0;
}

void ReadOnlyFile::close() noexcept
{
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}
