#pragma once

#include <chrono>
#include <optional>
#include <string>

// How an import command that relvanta-extract waited for ended.
struct ImportOutcome {
    enum class Kind {
        Exited,     // ended by itself; exitCode holds its status
        Crashed,    // ended by a signal or an abnormal end
        NotStarted, // error holds the system's description
        TimedOut,   // still running at the timeout, and left running
    };
    Kind kind = Kind::NotStarted;
    int exitCode = 0;
    std::string error;
};

// Starts the expanded command line as the window does (on Windows the whole
// text is the new process's command line; elsewhere it is split into words
// as a shell would, double quotes grouping, nothing expanded), with this
// program's standard output and error and no standard input, and waits for
// it to end, or until the timeout.
ImportOutcome runImport(const std::string& commandLine, std::optional<std::chrono::seconds> timeout);
