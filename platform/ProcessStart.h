#pragma once

#include <chrono>
#include <optional>
#include <string>

// Starts a program from a command line, without a shell. On Windows the
// whole text is the new process's command line, and its first item, as the
// system parses it, names the program. Elsewhere the text is split into
// words as a shell would (double quotes group, nothing is expanded,
// backslashes are literal) and the first word is the program. Never throws.
namespace ProcessStart {

struct Result {
    bool started = false;
    // The system's description of the failure; empty when started.
    std::string errorDescription;
};

// How a process that was waited for ended.
struct Outcome {
    enum class Kind {
        Exited,     // ended by itself; exitCode holds its status
        Crashed,    // ended by a signal or an abnormal end
        NotStarted, // error holds the system's description
        TimedOut,   // still running at the time limit, and left running
    };
    Kind kind = Kind::NotStarted;
    int exitCode = 0;
    std::string error;
};

// Without waiting: the process gets a normal window (on Windows) and no
// handle to it is kept.
[[nodiscard]] Result start(const std::string& commandLine);

// Waits for the process to end, or until the time limit (none: as long as it
// takes). It shares this program's standard output and error and reads no
// standard input.
[[nodiscard]] Outcome run(const std::string& commandLine, std::optional<std::chrono::seconds> timeLimit);

} // namespace ProcessStart
