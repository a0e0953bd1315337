#include "FileIdentity.h"

#include "NativePath.h"
#include "OutputSlotFiles.h"

#include <windows.h>

#include <optional>
#include <string_view>

namespace fs = std::filesystem;
using OutputSlotFiles::win32Path;

namespace FileIdentity {

namespace {

// A file as the file system knows it: its volume and its number there.
struct Identity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION about{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &about))
        return std::nullopt;
    return Identity{about.dwVolumeSerialNumber, about.nFileIndexHigh, about.nFileIndexLow};
}

// The name made absolute as Windows does (a trailing dot or space of the
// last name dropped, "\\.\CON" for a device).
std::wstring fullPath(const fs::path& path)
{
    const std::wstring name = win32Path(path);
    std::wstring full(GetFullPathNameW(name.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD length =
        full.empty() ? 0 : GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return name;
    full.resize(length);
    return full;
}

// A device or a pipe is never opened to be compared: opening one can
// connect to it or wait.
bool isDevice(std::wstring_view full)
{
    return full.starts_with(L"\\\\.\\");
}

std::optional<Identity> identityOf(const fs::path& path)
{
    if (isDevice(fullPath(path)))
        return std::nullopt;
    // For its attributes alone, which a file held without sharing allows.
    const HANDLE handle = CreateFileW(win32Path(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto identity = identityOfHandle(handle);
    CloseHandle(handle);
    return identity;
}

std::wstring upperCase(const std::wstring& text)
{
    if (text.empty())
        return text;
    const int size = static_cast<int>(text.size());
    std::wstring upper(static_cast<std::size_t>(LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), size,
                                                              nullptr, 0, nullptr, nullptr, 0)),
                       L'\0');
    if (upper.empty() || LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), size, upper.data(),
                                       static_cast<int>(upper.size()), nullptr, nullptr, 0) == 0)
        return text;
    return upper;
}

std::wstring comparedWideName(const fs::path& file)
{
    std::wstring name = file.filename().native();
    const std::size_t kept = name.find_last_not_of(L". ");
    if (kept != std::wstring::npos)
        name.resize(kept + 1);
    // The long name of a file that exists, whichever name reached it.
    const std::wstring named = win32Path(file.parent_path() / name);
    std::wstring found(GetLongPathNameW(named.c_str(), nullptr, 0), L'\0');
    const DWORD length =
        found.empty() ? 0 : GetLongPathNameW(named.c_str(), found.data(), static_cast<DWORD>(found.size()));
    if (length > 0 && length < found.size()) {
        found.resize(length);
        name = fs::path(found).filename().native();
    }
    return upperCase(name);
}

// Where a file that does not exist would be: its folder, by identity where
// that exists, and its name as the file system compares it.
std::wstring placeOf(const fs::path& path)
{
    const std::wstring full = fullPath(path);
    if (!isDevice(full)) {
        const fs::path file(full);
        if (const auto folder = identityOf(file.parent_path()))
            return std::to_wstring(folder->volume) + L":" + std::to_wstring(folder->indexHigh) + L":" +
                   std::to_wstring(folder->indexLow) + L"\\" + comparedWideName(file);
    }
    return upperCase(full);
}

} // namespace

bool sameFile(const std::string& first, const std::string& second)
{
    const auto a = identityOf(nativePath(first));
    const auto b = identityOf(nativePath(second));
    if (a || b)
        return a == b;
    return placeOf(nativePath(first)) == placeOf(nativePath(second));
}

bool isStandardOutput(const std::string& path)
{
    const auto out = identityOfHandle(GetStdHandle(STD_OUTPUT_HANDLE));
    return out && identityOf(nativePath(path)) == out;
}

std::string comparedName(const fs::path& file)
{
    return enginePath(fs::path(comparedWideName(file)));
}

} // namespace FileIdentity
