// Stands in for QJBATCH.EXE. Records beside itself, in UTF-8, the command
// line it was given (GetCommandLineW) in "commandline.txt", and its
// arguments one a line as the C runtime divided them in "argv.txt" and as
// CommandLineToArgvW divides that command line in "shellargv.txt"
// ("commandline.txt" last, each file renamed into place whole). With the
// argument "/WAIT" it then waits until the test creates "release" beside it
// (ten minutes at most) and says it has seen it in "released"; it exits with the number of an argument
// "/EXIT=<n>" (0 without one).
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string utf8(std::wstring_view text)
{
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr, nullptr);
    return result;
}

std::string lines(int count, wchar_t** words)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += utf8(words[i]) + '\n';
    return text;
}

bool writeWhole(const fs::path& path, const std::string& text)
{
    fs::path partial = path;
    partial += L".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << text;
        if (!out)
            return false;
    }
    std::error_code error;
    fs::rename(partial, path, error);
    return !error;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
    if (length == 0 || length == std::size(self))
        return 1;
    const fs::path directory = fs::path(std::wstring(self, length)).parent_path();

    int shellCount = 0;
    wchar_t** shellWords = CommandLineToArgvW(GetCommandLineW(), &shellCount);
    if (shellWords == nullptr)
        return 1;
    const std::string shellText = lines(shellCount, shellWords);
    LocalFree(shellWords);
    if (!writeWhole(directory / L"argv.txt", lines(argc, argv)) ||
        !writeWhole(directory / L"shellargv.txt", shellText) ||
        !writeWhole(directory / L"commandline.txt", utf8(GetCommandLineW())))
        return 1;

    bool wait = false;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view word = argv[i];
        wait = wait || word == L"/WAIT";
        if (word.starts_with(L"/EXIT="))
            status = std::wcstol(argv[i] + 6, nullptr, 10);
    }
    using namespace std::chrono_literals;
    const auto giveUp = std::chrono::steady_clock::now() + 10min;
    while (wait && !fs::exists(directory / L"release") && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(20ms);
    if (wait && !writeWhole(directory / L"released", {}))
        return 1;
    return status;
}
