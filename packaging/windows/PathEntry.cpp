// path-entry.exe: the installer's and the uninstaller's change of a PATH in
// the registry, one folder added or taken out and the rest of the value kept
// byte for byte.
//
//   path-entry.exe add|remove user|machine FOLDER MESSAGE-FILE
//
// The user PATH is HKCU\Environment, the system PATH the machine's Session
// Manager\Environment, value "Path". The whole value is read and written,
// whatever its length, as the type it has (REG_SZ or REG_EXPAND_SZ; a new one
// is REG_EXPAND_SZ), and a change is announced to every window as
// WM_SETTINGCHANGE "Environment". MESSAGE-FILE receives one line of UTF-16
// saying what was done, or why the PATH was left as it was.
// Exit status: 0 changed, 1 nothing to change, 2 left as it was, 3 usage.
#include "SystemText.h"
#include "WideText.h"

#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

enum Status : int { changed = 0, unchanged = 1, leftAsItWas = 2, usage = 3 };

// The longest text an environment variable holds, its terminator left out.
constexpr std::size_t longestPath = 32766;
constexpr wchar_t valueName[] = L"Path";

struct Scope {
    HKEY root;
    const wchar_t* key;
    const wchar_t* name;
};
const Scope userScope{HKEY_CURRENT_USER, L"Environment", L"user PATH"};
const Scope machineScope{HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                         L"system PATH"};

struct KeyCloser {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using KeyHandle = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct Outcome {
    Status status;
    std::wstring message;
};

// The value as stored: its text up to the first NUL, and the bytes from there
// on (the terminator, or whatever its writer left), which go back unchanged.
struct PathValue {
    bool exists = false;
    DWORD type = REG_EXPAND_SZ;
    std::wstring text;
    std::vector<BYTE> tail{0, 0};
};

std::wstring reason(const wchar_t* what, LONG code)
{
    std::wstring text = wideText(systemText(static_cast<unsigned long>(code)));
    while (!text.empty() && text.back() == L'.')
        text.pop_back();
    return std::wstring(what) + L": " + text;
}

std::wstring typeName(DWORD type)
{
    switch (type) {
    case REG_BINARY:
        return L"REG_BINARY";
    case REG_DWORD:
        return L"REG_DWORD";
    case REG_MULTI_SZ:
        return L"REG_MULTI_SZ";
    case REG_QWORD:
        return L"REG_QWORD";
    default:
        return L"type " + std::to_wstring(type);
    }
}

// ERROR_SUCCESS with the value (`exists` false when there is none), or the
// system's error code. A value that grows between the size asked and the
// read is read again, a few times at the most.
LONG readPath(HKEY key, PathValue& value)
{
    std::vector<BYTE> data(4096);
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LONG status = RegQueryValueExW(key, valueName, nullptr, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            data.resize(size);
            continue;
        }
        if (status == ERROR_FILE_NOT_FOUND) {
            value.exists = false;
            return ERROR_SUCCESS;
        }
        if (status != ERROR_SUCCESS)
            return status;
        value.exists = true;
        value.type = type;
        std::wstring stored(size / sizeof(wchar_t), L'\0');
        std::memcpy(stored.data(), data.data(), stored.size() * sizeof(wchar_t));
        value.text = stored.substr(0, stored.find(L'\0'));
        value.tail.assign(data.begin() + static_cast<std::ptrdiff_t>(value.text.size() * sizeof(wchar_t)),
                          data.begin() + size);
        return ERROR_SUCCESS;
    }
    return ERROR_MORE_DATA;
}

LONG writePath(HKEY key, const PathValue& value)
{
    std::vector<BYTE> data(value.text.size() * sizeof(wchar_t));
    std::memcpy(data.data(), value.text.data(), data.size());
    data.insert(data.end(), value.tail.begin(), value.tail.end());
    return RegSetValueExW(key, valueName, 0, value.type, data.data(), static_cast<DWORD>(data.size()));
}

// The entries of a PATH as positions in its text, empty ones included.
struct Entry {
    std::size_t begin;
    std::size_t end;
};

std::vector<Entry> entries(std::wstring_view text)
{
    std::vector<Entry> found;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(L';', begin);
        found.push_back({begin, end == std::wstring_view::npos ? text.size() : end});
        if (end == std::wstring_view::npos)
            return found;
        begin = end + 1;
    }
}

bool sameText(std::wstring_view a, std::wstring_view b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// An entry as the folder it names: without quotes around it or backslashes
// after it, its variables expanded when the value is REG_EXPAND_SZ.
std::wstring folderOf(std::wstring_view entry, bool expand)
{
    std::wstring folder(entry);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
        folder = folder.substr(1, folder.size() - 2);
    if (expand && folder.find(L'%') != std::wstring::npos) {
        std::wstring expanded(folder.size() + 1, L'\0');
        for (int attempt = 0; attempt < 4; ++attempt) {
            const DWORD needed =
                ExpandEnvironmentStringsW(folder.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
            if (needed == 0)
                break;
            if (needed <= expanded.size()) {
                expanded.resize(needed - 1);
                folder = expanded;
                break;
            }
            expanded.assign(needed, L'\0');
        }
    }
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder;
}

Outcome refused(const Scope& scope, const std::wstring& why)
{
    return {leftAsItWas, L"The " + std::wstring(scope.name) + L" was left as it was: " + why + L"."};
}

void announce()
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG,
                        1000, &result);
}

// The folder goes last: after a separator, or before the one the value ends
// with, so that taking it out again gives the value as it was.
Outcome add(const Scope& scope, const std::wstring& folder)
{
    HKEY opened = nullptr;
    if (const LONG status =
            RegCreateKeyExW(scope.root, scope.key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY,
                            nullptr, &opened, nullptr);
        status != ERROR_SUCCESS)
        return refused(scope, reason(L"it could not be opened", status));
    const KeyHandle key(opened);
    PathValue value;
    if (const LONG status = readPath(key.get(), value); status != ERROR_SUCCESS)
        return refused(scope, reason(L"it could not be read", status));
    if (value.exists && value.type != REG_SZ && value.type != REG_EXPAND_SZ)
        return refused(scope, L"it is stored as " + typeName(value.type) + L", not as text");

    const std::wstring wanted = folderOf(folder, false);
    for (const Entry& entry : entries(value.text)) {
        const std::wstring_view text = std::wstring_view(value.text).substr(entry.begin, entry.end - entry.begin);
        if (!text.empty() && sameText(folderOf(text, value.type == REG_EXPAND_SZ), wanted))
            return {unchanged, folder + L" is already on the " + scope.name + L"."};
    }
    if (!value.exists)
        value.text = folder;
    else if (value.text.empty() || value.text.back() == L';')
        value.text += folder + L';';
    else
        value.text += L';' + folder;
    if (value.text.size() > longestPath)
        return refused(scope, L"with " + folder + L" it would be longer than the 32,767 characters Windows allows");
    if (const LONG status = writePath(key.get(), value); status != ERROR_SUCCESS)
        return refused(scope, reason(L"it could not be changed", status));
    announce();
    return {changed, L"Added " + folder + L" to the " + scope.name + L"."};
}

// The last entry that is the folder leaves, with the separator before it (or
// after it, when it is the first); a value that was the folder alone, which
// only an install that found no value writes, is deleted.
Outcome remove(const Scope& scope, const std::wstring& folder)
{
    const Outcome notThere{unchanged, folder + L" is not on the " + scope.name + L"."};
    HKEY opened = nullptr;
    if (const LONG status =
            RegOpenKeyExW(scope.root, scope.key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, &opened);
        status == ERROR_FILE_NOT_FOUND)
        return notThere;
    else if (status != ERROR_SUCCESS)
        return refused(scope, reason(L"it could not be opened", status));
    const KeyHandle key(opened);
    PathValue value;
    if (const LONG status = readPath(key.get(), value); status != ERROR_SUCCESS)
        return refused(scope, reason(L"it could not be read", status));
    if (!value.exists)
        return notThere;
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ)
        return refused(scope, L"it is stored as " + typeName(value.type) + L", not as text");

    const std::vector<Entry> found = entries(value.text);
    for (std::size_t i = found.size(); i-- > 0;) {
        const Entry& entry = found[i];
        if (!sameText(std::wstring_view(value.text).substr(entry.begin, entry.end - entry.begin), folder))
            continue;
        LONG status = ERROR_SUCCESS;
        if (found.size() == 1) {
            status = RegDeleteValueW(key.get(), valueName);
        } else {
            if (i > 0)
                value.text.erase(entry.begin - 1, entry.end - entry.begin + 1);
            else
                value.text.erase(entry.begin, entry.end - entry.begin + 1);
            status = writePath(key.get(), value);
        }
        if (status != ERROR_SUCCESS)
            return refused(scope, reason(L"it could not be changed", status));
        announce();
        return {changed, L"Took " + folder + L" out of the " + scope.name + L"."};
    }
    return notThere;
}

void writeMessage(const wchar_t* path, const std::wstring& message)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, message.data(), static_cast<DWORD>(message.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
}

Outcome run(wchar_t** argv)
{
    const std::wstring_view action = argv[1];
    const std::wstring_view where = argv[2];
    const std::wstring folder = argv[3];
    if ((action != L"add" && action != L"remove") || (where != L"user" && where != L"machine") || folder.empty())
        return {usage, L"usage: path-entry.exe add|remove user|machine FOLDER MESSAGE-FILE"};
    const Scope& scope = where == L"user" ? userScope : machineScope;
    if (folder.find(L';') != std::wstring::npos)
        return refused(scope, L"the folder " + folder + L" has a \";\" in its name, which a PATH cannot hold");
    return action == L"add" ? add(scope, folder) : remove(scope, folder);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 5)
        return usage;
    const Outcome outcome = run(argv);
    writeMessage(argv[4], outcome.message);
    LocalFree(argv);
    return outcome.status;
}
