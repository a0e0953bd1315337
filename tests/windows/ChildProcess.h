#pragma once

#include "ProgramStart.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

// Runs `commandLine` (its program first) with these standard output and
// error (inheritable handles) and none for input, in this process's console
// unless `flags` (CreateProcess's) make it one of its own, and waits for it
// two minutes at most, ending it then. Its exit status; nothing when it
// could not start (GetLastError says why) or did not end.
inline std::optional<DWORD> runChild(std::wstring commandLine, HANDLE out, HANDLE err, DWORD flags = 0)
{
    PROCESS_INFORMATION process{};
    if (!startProgram({}, std::move(commandLine), out, err, process, flags))
        return std::nullopt;
    std::optional<DWORD> status;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code))
            status = code;
    } else {
        TerminateProcess(process.hProcess, 255);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}
