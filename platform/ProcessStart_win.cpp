#include "ProcessStart.h"

#include <windows.h>

#include <algorithm>

namespace ProcessStart {
namespace {

std::string systemDescription(DWORD code)
{
    char text[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, static_cast<DWORD>(sizeof text), nullptr);
    std::string description(text, length);
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r'))
        description.pop_back();
    if (description.empty())
        description = "Error " + std::to_string(code);
    return description;
}

// A handle the new process inherits as one of its standard handles.
struct InheritedHandle {
    HANDLE handle = nullptr;
    bool owned = false;
    InheritedHandle() = default;
    InheritedHandle(const InheritedHandle&) = delete;
    InheritedHandle& operator=(const InheritedHandle&) = delete;
    ~InheritedHandle()
    {
        if (owned)
            CloseHandle(handle);
    }
};

void inheritable(InheritedHandle& target, DWORD which)
{
    const HANDLE own = GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE)
        return;
    if (DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &target.handle, 0, TRUE, DUPLICATE_SAME_ACCESS))
        target.owned = true;
}

} // namespace

Result start(const std::string& commandLine)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(SW_SHOWNORMAL);
    PROCESS_INFORMATION process{};

    // CreateProcessA wants a writable command line.
    std::string text = commandLine;
    if (!CreateProcessA(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return {false, systemDescription(GetLastError())};

    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {true, {}};
}

Outcome run(const std::string& commandLine, std::optional<std::chrono::seconds> timeLimit)
{
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    InheritedHandle input;
    input.handle = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    input.owned = input.handle != INVALID_HANDLE_VALUE;
    InheritedHandle output;
    InheritedHandle error;
    inheritable(output, STD_OUTPUT_HANDLE);
    inheritable(error, STD_ERROR_HANDLE);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.owned ? input.handle : nullptr;
    startup.hStdOutput = output.handle;
    startup.hStdError = error.handle;
    PROCESS_INFORMATION process{};

    std::string text = commandLine;
    if (!CreateProcessA(nullptr, text.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return {Outcome::Kind::NotStarted, 0, systemDescription(GetLastError())};
    CloseHandle(process.hThread);

    DWORD wait = INFINITE;
    if (timeLimit)
        wait = static_cast<DWORD>(std::min<long long>(timeLimit->count() * 1000LL, INFINITE - 1));
    const DWORD waited = WaitForSingleObject(process.hProcess, wait);
    DWORD exitCode = 0;
    const bool ended = waited == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess); // the importer goes on when it is left running
    if (!ended)
        return {Outcome::Kind::TimedOut, 0, {}};
    return {Outcome::Kind::Exited, static_cast<int>(exitCode), {}};
}

} // namespace ProcessStart
