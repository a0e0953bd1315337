#include "OutputSlotFiles.h"

#include "FileError.h"
#include "NativePath.h"
#include "OutputError.h"
#include "SystemText.h"

#include <windows.h>
#include <aclapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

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
        throw OutputError(aboutFile(std::generic_category().message(EISDIR), path));
    if (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        throw OutputError("The file is read-only: " + path);
    // A symbolic link stays; the file it names is replaced.
    const DWORD named = GetFileAttributesW(win32Path(target.file).c_str());
    if (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT))
        target.file = finalPath(handle.get(), target.file);
    target.kind = Target::Kind::Regular;
    return target;
}

void checkReplaceable(const Target& target, const std::string& path)
{
    if (target.kind != Target::Kind::Regular)
        return;
    // Replacing needs the right to write and delete the file, and nobody
    // holding it open without letting it be deleted.
    const Handle handle(CreateFileW(win32Path(target.file).c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid())
        failFor(path, GetLastError());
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
    // once does through this handle (AbruptEnd).
    OwnerOnly security;
    if (!security.valid()) {
        errno = 0;
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security.descriptor(), FALSE};
    const HANDLE handle = CreateFileW(win32Path(name).c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC | DELETE, 0,
                                      &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : 0;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        if (fd < 0)
            CloseHandle(handle);
        else
            _close(fd);
        DeleteFileW(win32Path(name).c_str());
        errno = error;
        SetLastError(ERROR_SUCCESS);
    }
    return file;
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

} // namespace OutputSlotFiles
