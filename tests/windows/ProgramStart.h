#pragma once

#include <windows.h>

#include <string>

// Starts `program` with the command line `commandLine` (its own name first),
// no standard input and its standard output and error into `out` and `err`
// (inheritable handles). False, with the last error set, when it cannot.
bool startProgram(const std::wstring& program, std::wstring commandLine, HANDLE out, HANDLE err,
                  PROCESS_INFORMATION& process);
