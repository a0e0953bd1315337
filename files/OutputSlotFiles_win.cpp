#include "OutputSlotFiles.h"

#include "AbruptEnd.h"
#include "FileError.h"
#include "NativePath.h"
#include "OutputError.h"
#include "SystemText.h"

#include <windows.h>
#include <aclapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace OutputSlotFiles {

namespace {

[[noreturn]] void failFor(const std::string& path, DWORD error)
{
    throw OutputError(aboutFile(systemText(error), path));
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) { }
    ~Handle()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const noexcept { return handle_; }
    bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// A security descriptor whose access list lets the process's user alone in,
// and inherits nothing from the folder.
class OwnerOnly {
public:
    OwnerOnly()
    {
        HANDLE token = nullptr;
        DWORD size = 0;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        const bool known = GetTokenInformation(token, TokenUser, user_, sizeof user_, &size);
        CloseHandle(token);
        const PSID sid = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
        const PACL list = reinterpret_cast<PACL>(list_);
        valid_ = known && InitializeAcl(list, sizeof list_, ACL_REVISION) &&
                 AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
                 InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 SetSecurityDescriptorDacl(&descriptor_, TRUE, list, FALSE) &&
                 SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    bool valid() const noexcept { return valid_; }
    PSECURITY_DESCRIPTOR descriptor() noexcept { return &descriptor_; }

private:
    alignas(TOKEN_USER) BYTE user_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    alignas(ACL) BYTE list_[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    SECURITY_DESCRIPTOR descriptor_{};
    bool valid_ = false;
};

// The file a link names, as the system finds it.
fs::path finalPath(HANDLE handle, const fs::path& fallback)
{
    std::wstring name(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
    if (length == 0 || length >= name.size())
        return fallback;
    name.resize(length);
    return fs::path(name);
}

// The user's temporary folder (GetTempPathW).
fs::path temporaryFolder()
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return length > 0 && length <= MAX_PATH ? fs::path(std::wstring(folder, length)) : fs::path(L".");
}

std::wstring randomDigits()
{
    std::random_device random;
    wchar_t digits[9];
    std::swprintf(digits, 9, L"%08x", static_cast<unsigned>(random()));
    return digits;
}

// Creates the file `name` (none of that name exists), which its owner alone
// may open, and nobody else while it is open.
HANDLE createPrivate(const fs::path& name, DWORD access, DWORD flags)
{
    OwnerOnly security;
    if (!security.valid())
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security.descriptor(), FALSE};
    return CreateFileW(win32Path(name).c_str(), access, 0, &attributes, CREATE_NEW, flags, nullptr);
}

// A stream on a handle of a file of ours; nullptr with the handle closed
// when there is none.
std::FILE* streamOn(HANDLE handle, int mode, const wchar_t* how)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), mode | _O_BINARY);
    std::FILE* file = fd < 0 ? nullptr : _wfdopen(fd, how);
    if (!file) {
        if (fd < 0)
            CloseHandle(handle);
        else
            _close(fd);
    }
    return file;
}

// Copies the first `size` bytes of `from` over the start of `to`; the
// system's error code on failure, else ERROR_SUCCESS.
DWORD copyBytes(HANDLE from, HANDLE to, LONGLONG size)
{
    std::vector<char> block(std::size_t{1} << 20);
    for (LONGLONG done = 0; done < size;) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(done & 0xffffffff);
        at.OffsetHigh = static_cast<DWORD>(done >> 32);
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(std::min<LONGLONG>(static_cast<LONGLONG>(block.size()), size - done));
        if (!ReadFile(from, block.data(), wanted, &got, &at))
            return GetLastError();
        if (got == 0)
            return ERROR_HANDLE_EOF;
        DWORD put = 0;
        if (!WriteFile(to, block.data(), got, &put, &at))
            return GetLastError();
        if (put != got)
            return ERROR_WRITE_FAULT;
        done += got;
    }
    return ERROR_SUCCESS;
}

// Gives the file the first `size` bytes of `from`, cut to that length and
// on the disk.
DWORD writeOver(HANDLE from, HANDLE file, LONGLONG size)
{
    DWORD error = copyBytes(from, file, size);
    LARGE_INTEGER end{};
    end.QuadPart = size;
    if (error == ERROR_SUCCESS &&
        (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file) || !FlushFileBuffers(file)))
        error = GetLastError();
    return error;
}

// The first `size` bytes of `from` in a new file of the user's temporary
// folder, for its owner alone: its path, or the system's words for why not.
std::string keepCopy(HANDLE from, LONGLONG size, const wchar_t* what)
{
    const fs::path name = temporaryFolder() / (std::wstring(L"relvanta-") + what + L"-" + randomDigits() + L".txt");
    const Handle copy(createPrivate(name, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
    DWORD error = copy.valid() ? writeOver(from, copy.get(), size) : GetLastError();
    if (error == ERROR_SUCCESS)
        return enginePath(name);
    if (copy.valid())
        DeleteFileW(win32Path(name).c_str());
    return "no file (" + systemText(error) + ")";
}

} // namespace

// Past MAX_PATH only with the "\\?\" prefix, which wants the path absolute
// and with backslashes. The temporary's name is added to a folder's, hence
// the margin.
std::wstring win32Path(const fs::path& path)
{
    if (path.native().size() < MAX_PATH - 48 || path.native().starts_with(L"\\\\"))
        return path.native();
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error).lexically_normal().make_preferred();
    return error ? path.native() : L"\\\\?\\" + absolute.native();
}

fs::path systemPath(const fs::path& path)
{
    return fs::path(win32Path(path));
}

Target examine(const std::string& path)
{
    Target target;
    target.file = nativePath(path);
    const Handle handle(CreateFileW(win32Path(target.file).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return target;
        failFor(path, error);
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        // A device (NUL, CON) or a pipe: written where it stands.
        std::FILE* stream = _wfopen(win32Path(target.file).c_str(), L"wb");
        if (!stream)
            failFor(path, GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_ACCESS_DENIED);
        target.kind = Target::Kind::Direct;
        target.direct = stream;
        return target;
    }
    BY_HANDLE_FILE_INFORMATION about{};
    if (!GetFileInformationByHandle(handle.get(), &about))
        failFor(path, GetLastError());
    if (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw OutputError(aboutFile(errnoText(EISDIR), path));
    if (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        throw OutputError("The file is read-only: " + path);
    // A symbolic link stays; the file it names is replaced.
    const DWORD named = GetFileAttributesW(win32Path(target.file).c_str());
    if (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT))
        target.file = finalPath(handle.get(), target.file);
    target.kind = Target::Kind::Regular;
    return target;
}

void chooseReplacement(Target& target, const std::string& path)
{
    if (target.kind != Target::Kind::Regular)
        return;
    // Replacing needs the right to write and delete the file, and nobody
    // holding it open without letting it be deleted.
    const Handle handle(CreateFileW(win32Path(target.file).c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.valid())
        return;
    const DWORD error = GetLastError();
    // A file the user may write but not delete (an access list of its own
    // or of its folder's says so): written in place, where reading it too
    // lets what it held be put back.
    const Handle writable(error != ERROR_ACCESS_DENIED
                              ? INVALID_HANDLE_VALUE
                              : CreateFileW(win32Path(target.file).c_str(), GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!writable.valid())
        failFor(path, error);
    target.inPlace = true;
}

long long fileHandle(std::FILE* file)
{
    return static_cast<long long>(_get_osfhandle(_fileno(file)));
}

std::FILE* createTemporary(const fs::path& name)
{
    // Its owner alone may open it, until keepWhatFileHad gives it the file's
    // access list; and while it is open, nobody else may read or write it.
    // A temporary has no attributes of the file's (a read-only file is
    // refused before), so nothing stops its removal, which a process ended at
    // once does through this handle (AbruptEnd). Readable too: a file written
    // in place is copied from it.
    const HANDLE handle =
        createPrivate(name, GENERIC_READ | GENERIC_WRITE | READ_CONTROL | WRITE_DAC | DELETE, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : 0;
        return nullptr;
    }
    std::FILE* file = streamOn(handle, _O_RDWR, L"wb");
    if (!file) {
        const int error = errno;
        DeleteFileW(win32Path(name).c_str());
        errno = error;
        SetLastError(ERROR_SUCCESS);
    }
    return file;
}

std::FILE* createUnnamedTemporary(const fs::path& beside)
{
    // Deleted when its handle closes, however the process ends.
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (const fs::path& folder : {beside, temporaryFolder()}) {
        for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
            handle = createPrivate(folder / (L".relvanta-" + randomDigits() + L".tmp"),
                                   GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
            if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
                break;
        }
        if (handle != INVALID_HANDLE_VALUE)
            break;
    }
    errno = 0;
    return handle == INVALID_HANDLE_VALUE ? nullptr : streamOn(handle, _O_RDWR, L"w+b");
}

void keepWhatFileHad(std::FILE* temporary, const Target& target, const std::string& path)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(temporary)));
    DWORD error = ERROR_SUCCESS;
    // A file written anew is to be backed up, whatever the old one was.
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
    // A volume without access lists (FAT) has none to give.
    DWORD volumeFlags = 0;
    const bool lists = GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0) &&
                       (volumeFlags & FILE_PERSISTENT_ACLS);
    if (target.kind == Target::Kind::Regular) {
        // The old file's list as it stands, its inherited entries marked so
        // (the temporary is in the same folder): set as it is, not merged
        // with the folder's again.
        const Handle file(CreateFileW(win32Path(target.file).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        BY_HANDLE_FILE_INFORMATION about{};
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        PACL list = nullptr;
        if (!file.valid() || !GetFileInformationByHandle(file.get(), &about))
            error = GetLastError();
        else if (lists)
            error = GetSecurityInfo(file.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                    nullptr, &descriptor);
        attributes |= about.dwFileAttributes &
                      (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (error == ERROR_SUCCESS && descriptor && !GetSecurityDescriptorControl(descriptor, &control, &revision))
            error = GetLastError();
        const SECURITY_INFORMATION which =
            DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
        if (error == ERROR_SUCCESS && descriptor && !SetKernelObjectSecurity(handle, which, descriptor))
            error = GetLastError();
        LocalFree(descriptor);
    } else if (lists) {
        // An empty list that inherits the folder's: what a new file there has.
        ACL empty{};
        if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION))
            error = GetLastError();
        else
            error = SetSecurityInfo(handle, SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &empty, nullptr);
    }
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes;
    if (error == ERROR_SUCCESS && !SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic))
        error = GetLastError();
    if (error != ERROR_SUCCESS)
        throw OutputError("What the file had (attributes, access list) could not be kept (" + systemText(error) +
                          "): " + path);
}

void startWriteback(std::FILE*)
{
    // FlushFileBuffers waits for the disk: finish() does it once.
}

std::string finish(std::FILE* file)
{
    clearFileError();
    int error = std::fflush(file) != 0 || std::ferror(file) ? (errno ? errno : EIO) : 0;
    std::string why = error != 0 ? lastFileErrorText(error) : std::string();
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (why.empty() && GetFileType(handle) == FILE_TYPE_DISK && !FlushFileBuffers(handle))
        why = systemText(GetLastError());
    clearFileError();
    if (std::fclose(file) != 0 && why.empty())
        why = lastFileErrorText(errno ? errno : EIO);
    return why;
}

std::string replace(const fs::path& temporary, const fs::path& file)
{
    if (MoveFileExW(win32Path(temporary).c_str(), win32Path(file).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return systemText(GetLastError());
}

std::string overwrite(std::FILE* temporary, const Target& target, const std::string& path)
{
    clearFileError();
    if (std::fflush(temporary) != 0)
        return lastFileErrorText(errno ? errno : EIO);
    const HANDLE fresh = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(temporary)));
    LARGE_INTEGER made{};
    if (!GetFileSizeEx(fresh, &made))
        return systemText(GetLastError());
    // Nobody else writes it meanwhile.
    const Handle file(CreateFileW(win32Path(target.file).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER held{};
    if (!file.valid() || !GetFileSizeEx(file.get(), &held))
        return systemText(GetLastError());
    // A second Ctrl+C waits for the file to be whole: what it held is put
    // back below, then the process ends.
    const AbruptEnd::Uninterrupted overwriting;
    // What the file holds now, to be put back should the writing fail.
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> previous(createUnnamedTemporary(folderOf(target.file)),
                                                                      &std::fclose);
    if (!previous)
        return systemText(GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_ACCESS_DENIED);
    const HANDLE copy = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(previous.get())));
    if (const DWORD error = copyBytes(file.get(), copy, held.QuadPart); error != ERROR_SUCCESS)
        return systemText(error);
    DWORD error = writeOver(fresh, file.get(), made.QuadPart);
    if (error == ERROR_SUCCESS && !AbruptEnd::Uninterrupted::endAsked())
        return {};
    if (AbruptEnd::Uninterrupted::endAsked())
        error = ERROR_OPERATION_ABORTED;
    const DWORD lost = writeOver(copy, file.get(), held.QuadPart);
    if (lost == ERROR_SUCCESS)
        return systemText(error);
    throw FileNotPutBack("The file could not be written (" + systemText(error) + "), nor what it held put back (" +
                         systemText(lost) + "): " + path + ". What it held is in " +
                         keepCopy(copy, held.QuadPart, L"previous") + ", the new content in " +
                         keepCopy(fresh, made.QuadPart, L"new") + ".");
}

} // namespace OutputSlotFiles
