// relvanta-extract.exe started with CreateProcess, against databases reached
// through Windows' ODBC driver manager.
#include "WineOdbc.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::wstring wide(const std::string& text)
{
    return std::filesystem::path(text).wstring();
}

// The program beside this suite, its arguments quoted as the C runtime
// splits them; returns its exit status.
DWORD runExtract(const std::string& arguments)
{
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::wstring program = (std::filesystem::path(own).parent_path() / L"relvanta-extract.exe").wstring();
    std::wstring commandLine = L"\"" + program + L"\" " + wide(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
        return 0xFFFFFFFF;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

struct CliCase {
    const char* name;
    const char* arguments; // after --dsn and --output
    DWORD status;
    bool written;
};

class WindowsCommandLine : public ::testing::TestWithParam<CliCase> { };

} // namespace

TEST_P(WindowsCommandLine, WritesTheWorkedExampleOrNothing)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    const TemporaryFolder folder;
    const std::string output = folder.file("clfy2qvr.txt");
    const DWORD status =
        runExtract("--quiet --dsn " + db.dsn() + " --output " + quoted(output) + " " + GetParam().arguments);
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(std::filesystem::exists(std::filesystem::path(output)), GetParam().written);
    if (GetParam().written) {
        EXPECT_EQ(readBytes(output), fixtureBytes("worked-example.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsCommandLine,
                         ::testing::Values(CliCase{"Saved", "--db-type \"MS SQL\" --owner sa --alias salesdb", 0, true},
                                           CliCase{"EmptyOwner", "--db-type \"MS SQL\" --owner \"\" --alias salesdb", 1,
                                                   false},
                                           CliCase{"UsageError", "--no-such-option", 2, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(WindowsCommandLineVersion, PrintsTheVersion)
{
    EXPECT_EQ(runExtract("--version"), 0u);
}
