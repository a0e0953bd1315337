#pragma once

#include <string>

// Starts a program from a command line, without a shell and without waiting.
namespace ProcessStart {

struct Result {
    bool started = false;
    // The system's description of the failure; empty when started.
    std::string errorDescription;
};

// On Windows the whole text is the new process's command line, and its first
// item, as the system parses it, names the program; the process gets a normal
// window. Elsewhere the text is split into words as a shell would (double
// quotes group, nothing is expanded, backslashes are literal) and the first
// word is the program. Never throws; no handle to the process is kept.
[[nodiscard]] Result start(const std::string& commandLine);

} // namespace ProcessStart
