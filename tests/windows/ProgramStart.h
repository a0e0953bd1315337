#pragma once

#include <windows.h>

#include <string>

// Starts `program` (empty: the command line's first word) with the command
// line `commandLine` (its own name first), no standard input and its
// standard output and error into `out` and `err` (inheritable handles),
// with CreateProcess's `flags`. False, with the last error set, when it
// cannot.
inline bool startProgram(const std::wstring& program, std::wstring commandLine, HANDLE out, HANDLE err,
                         PROCESS_INFORMATION& process, DWORD flags = 0)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    return CreateProcessW(program.empty() ? nullptr : program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          flags, nullptr, nullptr, &startup, &process);
}
