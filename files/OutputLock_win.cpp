#include "OutputLock.h"

#include "FileError.h"
#include "FileIdentity.h"
#include "LockRecord.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "NativePath.h"
#include "OutputSlotFiles.h"
#include "SystemText.h"

#include <windows.h>

#include <cstdint>
#include <string_view>

using OutputSlotFiles::win32Path;

namespace {

struct FileNumber {
    unsigned long long volume = 0;
    unsigned long long index = 0;
};

// The file an open handle is, when it is a plain file (no folder, no link).
bool plainFile(HANDLE handle, FileNumber& number)
{
    BY_HANDLE_FILE_INFORMATION about{};
    if (!GetFileInformationByHandle(handle, &about) ||
        (about.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    number.volume = about.dwVolumeSerialNumber;
    number.index = (std::uint64_t(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
    return true;
}

bool deleteOnClose(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// The temporary a lock records, if it is still the file the run made: a
// file the user gave the same name since is not it. Judged and removed
// through one handle, so that no other file can take the name in between.
void removeRecordedTemporary(const std::filesystem::path& lock, std::string_view held, const std::string& fileName)
{
    const auto recordedTemporary = LockRecord::recorded(held, fileName);
    if (!recordedTemporary)
        return;
    const std::string& name = recordedTemporary->name;
    const FileNumber recorded{recordedTemporary->first, recordedTemporary->second};
    const HANDLE temporary =
        CreateFileW(win32Path(folderOf(lock) / nativePath(name)).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (temporary == INVALID_HANDLE_VALUE)
        return;
    FileNumber found;
    if (plainFile(temporary, found) && found.volume == recorded.volume && found.index == recorded.index)
        deleteOnClose(temporary);
    CloseHandle(temporary);
}

// A lock its holder is deleting refuses every open for a moment, which is
// tried again a few times; one of another user's that cannot be written is
// held open for reading alone.
constexpr int lockAttempts = 20;

} // namespace

OutputLock::OutputLock(const std::filesystem::path& file, const std::string& path)
    : path_(folderOf(file) / nativePath(OutputSlot::lockName(FileIdentity::comparedName(file))))
{
    const std::string lockName = enginePath(path_);
    const std::wstring name = win32Path(path_);
    // A link or a junction under the lock's name is never followed.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw OutputError("The lock file cannot be used (it is a folder): " + lockName);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw OutputError("The lock file cannot be used (it is a symbolic link): " + lockName);
    // Held without sharing, so that a second run cannot open it. It is not
    // deleted on close: a killed run's lock stays, with the temporary it
    // records, for the next run to remove; a run that ends deletes it.
    // Made and recorded before a second Ctrl+C may end the process.
    const AbruptEnd::Uninterrupted making;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < lockAttempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
        if (attempt > 0)
            Sleep(5);
        handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        writable_ = handle != INVALID_HANDLE_VALUE;
        if (writable_)
            break;
        error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            handle = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr);
            if (handle != INVALID_HANDLE_VALUE)
                break;
            // Gone meanwhile, as a lock being deleted goes: made anew next.
            if (GetLastError() != ERROR_FILE_NOT_FOUND)
                error = GetLastError();
        }
        if (error == ERROR_SHARING_VIOLATION)
            throw OutputError("Another extraction is writing this file: " + path);
        if (error != ERROR_ACCESS_DENIED)
            break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        if (attributes == INVALID_FILE_ATTRIBUTES)
            throw OutputError(aboutFile(systemText(error), path));
        throw OutputError("The lock file cannot be used (" + systemText(error) + "): " + lockName);
    }
    handle_ = reinterpret_cast<long long>(handle);
    // A file of the user's that merely has the lock's name is neither used
    // nor removed.
    FileNumber held;
    if (!plainFile(handle, held)) {
        CloseHandle(handle);
        throw OutputError("The lock file cannot be used (it is a symbolic link): " + lockName);
    }
    char record[512];
    DWORD size = 0;
    if (!ReadFile(handle, record, sizeof record, &size, nullptr)) {
        error = GetLastError();
        CloseHandle(handle);
        throw OutputError("The lock file cannot be used (" + systemText(error) + "): " + lockName);
    }
    const std::string_view heldRecord(record, size);
    if (!LockRecord::isLock(heldRecord)) {
        CloseHandle(handle);
        throw OutputError("The lock file cannot be used (it holds something else): " + lockName);
    }
    removeRecordedTemporary(path_, heldRecord, FileIdentity::comparedName(file));
    writeRecord(LockRecord::text());
    // Only a lock opened with DELETE access is ours to delete.
    if (writable_)
        record_.set(path_, handle_);
}

OutputLock::~OutputLock()
{
    const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    record_.closing();
    if (writable_)
        deleteOnClose(handle);
    CloseHandle(handle);
}

void OutputLock::guard(const std::filesystem::path& temporary)
{
    const HANDLE file = CreateFileW(win32Path(temporary).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    FileNumber number;
    const bool plain = plainFile(file, number);
    CloseHandle(file);
    if (plain)
        writeRecord(
            LockRecord::text(LockRecord::Temporary{enginePath(temporary.filename()), number.volume, number.index}));
}

void OutputLock::writeRecord(const std::string& text)
{
    // Written over the old record, then cut to its length: a run killed in
    // between leaves the new record, which ends at its own line break. A
    // record that cannot be written costs only the clean-up after a kill.
    const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    DWORD written = 0;
    if (writable_ && SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) &&
        WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size())
        SetEndOfFile(handle);
}
