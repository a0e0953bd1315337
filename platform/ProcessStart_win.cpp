#include "ProcessStart.h"

#include "CommandLine.h"
#include "SystemText.h"
#include "WideText.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

namespace ProcessStart {
namespace {

// How often a wait looks at the stop.
constexpr DWORD pollMilliseconds = 100;

// What CreateProcessW is given: the program's full path as the application,
// so that no prefix of a path with spaces (C:\Program.exe) is ever tried,
// and the command line the C runtime divides back into the arguments.
struct Invocation {
    std::wstring application;
    std::wstring commandLine;
    DWORD error = ERROR_SUCCESS;
};

Invocation invocation(const std::vector<std::string>& arguments)
{
    Invocation result;
    if (arguments.empty() || arguments.front().empty()) {
        result.error = ERROR_INVALID_PARAMETER;
        return result;
    }
    for (const std::string& argument : arguments) {
        if (argument.find('\0') != std::string::npos) {
            result.error = ERROR_INVALID_PARAMETER;
            return result;
        }
    }
    const auto program = wideFromUtf8(arguments.front());
    const auto commandLine = wideFromUtf8(CommandLine::join(arguments));
    if (!program || !commandLine) {
        result.error = ERROR_NO_UNICODE_TRANSLATION;
        return result;
    }
    // A program name is not a path, and a path can hold no double quote.
    if (program->find(L'"') != std::wstring::npos) {
        result.error = ERROR_INVALID_NAME;
        return result;
    }
    result.commandLine = *commandLine;
    if (program->find_first_of(L"\\/:") != std::wstring::npos) {
        result.application = *program;
        return result;
    }
    // A bare name: the system's search for programs, ".exe" added when it
    // has no extension.
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            SearchPathW(nullptr, program->c_str(), L".exe", static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (length == 0) {
            result.error = GetLastError();
            return result;
        }
        if (length < found.size()) {
            found.resize(length);
            result.application = found;
            return result;
        }
        found.resize(length);
    }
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

Result start(const std::vector<std::string>& arguments)
{
    Invocation call = invocation(arguments);
    if (call.error != ERROR_SUCCESS)
        return {false, systemText(call.error)};

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(SW_SHOWNORMAL);
    PROCESS_INFORMATION process{};

    if (!CreateProcessW(call.application.c_str(), call.commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return {false, systemText(GetLastError())};

    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {true, {}};
}

Outcome run(const std::vector<std::string>& arguments, std::optional<std::chrono::seconds> timeLimit,
            const std::function<bool()>& stopRequested)
{
    Invocation call = invocation(arguments);
    if (call.error != ERROR_SUCCESS)
        return {Outcome::Kind::NotStarted, 0, systemText(call.error)};

    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    InheritedHandle input;
    input.handle = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    input.owned = input.handle != INVALID_HANDLE_VALUE;
    InheritedHandle output;
    InheritedHandle error;
    inheritable(output, STD_OUTPUT_HANDLE);
    inheritable(error, STD_ERROR_HANDLE);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.owned ? input.handle : nullptr;
    startup.hStdOutput = output.handle;
    startup.hStdError = error.handle;
    PROCESS_INFORMATION process{};

    // A process group of its own: the console's Ctrl+C, which stops the
    // wait, does not reach it.
    if (!CreateProcessW(call.application.c_str(), call.commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process))
        return {Outcome::Kind::NotStarted, 0, systemText(GetLastError())};
    CloseHandle(process.hThread);

    // Elapsed time in whole seconds: a limit of any size never overflows.
    const auto began = std::chrono::steady_clock::now();
    Outcome outcome{Outcome::Kind::TimedOut, 0, {}};
    for (;;) {
        if (WaitForSingleObject(process.hProcess, pollMilliseconds) == WAIT_OBJECT_0) {
            DWORD exitCode = 0;
            if (GetExitCodeProcess(process.hProcess, &exitCode))
                outcome = {Outcome::Kind::Exited, static_cast<int>(exitCode), {}};
            else
                outcome = {Outcome::Kind::Crashed, 0, systemText(GetLastError())};
            break;
        }
        if (stopRequested && stopRequested()) {
            outcome = {Outcome::Kind::Stopped, 0, {}};
            break;
        }
        const auto elapsed = std::chrono::steady_clock::now() - began;
        if (timeLimit && std::chrono::duration_cast<std::chrono::seconds>(elapsed) >= *timeLimit)
            break;
    }
    CloseHandle(process.hProcess); // the importer goes on when it is left running
    return outcome;
}

} // namespace ProcessStart
