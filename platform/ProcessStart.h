#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Starts a program with its arguments, without a shell. The first argument
// names the program: a path when it holds a directory separator, never
// looked up then; otherwise a name looked up as the system looks up
// commands (PATH; on Windows the system's search for a program). Elsewhere
// than on Windows the arguments go to the program byte for byte; on Windows
// they are UTF-8, the program is given to CreateProcessW as the application
// and its command line is CommandLine::join of the arguments, which the C
// runtime and CommandLineToArgvW divide back into exactly these arguments.
// Never throws.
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
        Stopped,    // still running when a stop was asked for, and left running
    };
    Kind kind = Kind::NotStarted;
    int exitCode = 0;
    std::string error;
};

// Without waiting: the process gets a normal window (on Windows) and no
// handle to it is kept.
[[nodiscard]] Result start(const std::vector<std::string>& arguments);

// Waits for the process to end, until the time limit (none: as long as it
// takes), or until stopRequested, asked several times a second, says yes.
// It shares this program's standard output and error and reads no standard
// input; it has a process group of its own, so that a Ctrl+C meant for this
// program leaves it running.
[[nodiscard]] Outcome run(const std::vector<std::string>& arguments, std::optional<std::chrono::seconds> timeLimit,
                          const std::function<bool()>& stopRequested = {});

} // namespace ProcessStart
