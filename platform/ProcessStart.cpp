#include "ProcessStart.h"

#ifdef _WIN32

#include <windows.h>

namespace ProcessStart {
namespace {

std::string systemDescription(DWORD code)
{
    char text[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, static_cast<DWORD>(sizeof text),
                                        nullptr);
    std::string description(text, length);
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r'))
        description.pop_back();
    if (description.empty())
        description = "Error " + std::to_string(code);
    return description;
}

} // namespace

Result start(const std::string& commandLine)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(SW_SHOWNORMAL);
    PROCESS_INFORMATION process{};

    // CreateProcessA wants a writable command line.
    std::string text = commandLine;
    if (!CreateProcessA(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return {false, systemDescription(GetLastError())};

    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {true, {}};
}

} // namespace ProcessStart

#else

#include <QProcess>
#include <QString>
#include <QStringList>

#include <system_error>

namespace ProcessStart {

Result start(const std::string& commandLine)
{
    QStringList words = QProcess::splitCommand(QString::fromStdString(commandLine));
    if (words.isEmpty())
        return {false, std::make_error_code(std::errc::invalid_argument).message()};

    QProcess process;
    process.setProgram(words.takeFirst());
    process.setArguments(words);
    // On failure Qt's text carries the system's reason, e.g.
    // "execv: No such file or directory".
    if (!process.startDetached())
        return {false, process.errorString().toStdString()};
    return {true, {}};
}

} // namespace ProcessStart

#endif
