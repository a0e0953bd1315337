// Runs a program in this process's console and says what the console shows
// when the program has ended: what a user reads in cmd. Started with a
// console of its own (CREATE_NO_WINDOW: one without a window, which Wine
// also makes without a display).
//
// Command line: CODEPAGE PROGRAM-COMMAND-LINE. The console's output code
// page is set to CODEPAGE; the program's standard output and error are a
// screen buffer of the console, at least 160 columns wide. Standard output
// gets the buffer's text as UTF-16 up to the cursor's line, each line's
// trailing blanks cut, without the blank lines at its end; the exit status
// is the program's (255 when it could not run or did not end within two
// minutes).
#include "ChildProcess.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <string_view>

namespace {

constexpr SHORT columns = 160;

// The command line after its first `count` words (a word in quotes is one).
std::wstring_view after(std::wstring_view line, int count)
{
    for (int word = 0; word < count; ++word) {
        std::size_t at = 0;
        if (!line.empty() && line.front() == L'"')
            at = line.find(L'"', 1) + 1;
        while (at < line.size() && !std::iswspace(line[at]))
            ++at;
        line.remove_prefix(std::min(at, line.size()));
        while (!line.empty() && std::iswspace(line.front()))
            line.remove_prefix(1);
    }
    return line;
}

std::wstring shown(HANDLE buffer)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(buffer, &info);
    const SHORT width = info.dwSize.X;
    std::wstring text, blank;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(width), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(buffer, line.data(), static_cast<DWORD>(width), {0, row}, &read);
        line.resize(line.find_last_not_of(L' ') + 1);
        blank += line + L'\n';
        if (!line.empty()) {
            text += blank;
            blank.clear();
        }
    }
    return text;
}

} // namespace

int main()
{
    const std::wstring_view line = GetCommandLineW();
    const std::wstring_view codePage = after(line, 1);
    const std::wstring command(after(line, 2));
    if (!SetConsoleOutputCP(static_cast<UINT>(std::wcstoul(std::wstring(codePage).c_str(), nullptr, 10))))
        return 255;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
    // As many lines as it has (never fewer than its window shows).
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (buffer == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(buffer, &info) ||
        !SetConsoleScreenBufferSize(buffer, {std::max(columns, info.dwSize.X), info.dwSize.Y}))
        return 255;
    const DWORD status = runChild(command, buffer, buffer).value_or(255);
    const std::wstring text = shown(buffer);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written,
              nullptr);
    return static_cast<int>(status);
}
