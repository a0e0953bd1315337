#pragma once

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

// Standard output and error as a user reads them. On Windows, while the
// object lives, std::cout and std::cerr that are a console write their text
// with WriteConsoleW, each line decoded as the window decodes the engine's
// texts (UTF-8 when it is, else the ANSI code page), so that a path or a
// name reads as typed whatever the console's code page; to a file, a pipe or
// the null device they write their bytes unchanged. On POSIX nothing
// changes.
class ConsoleText {
public:
    ConsoleText();
    ~ConsoleText();
    ConsoleText(const ConsoleText&) = delete;
    ConsoleText& operator=(const ConsoleText&) = delete;

    // `text` to `stream` (stdout or stderr) as the streams above write it,
    // flushed.
    static void write(std::FILE* stream, std::string_view text);
    // Whether `stream` is a terminal: on Windows a console.
    static bool isTerminal(std::FILE* stream);

private:
    struct Redirect;
    std::vector<std::unique_ptr<Redirect>> redirects_;
};
