#include "OutputSlotFiles.h"

#include "FileError.h"
#include "NativePath.h"
#include "OutputError.h"
#include "SystemText.h"

#include <windows.h>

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

std::FILE* createTemporary(const fs::path& name)
{
    // A temporary has no attributes of the file's (a read-only file is
    // refused before), so nothing stops its removal.
    const int fd = _wopen(win32Path(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        _close(fd);
        _wunlink(win32Path(name).c_str());
        errno = error;
    }
    return file;
}

void keepWhatFileHad(std::FILE*, const Target&, const std::string&) { }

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
