/*
 * Starts real processes on Windows and checks the command line they receive, how a wait for them
 * ends and what is reported when a start fails. The fixture builds an install directory with
 * spaces in its path and puts a test importer there as QJBATCH.EXE, which records its command line
 * and two parsed forms of it in its own folder. Tests pass arguments to ProcessStart::run or
 * start, and expectReceived then collects the records and compares them with CommandLine::join and
 * the list itself. An importer started with /WAIT stays until a file named release appears, and
 * answers with one named released.
 */
#include "CommandLine.h"
#include "ImportCommand.h"
#include "ProcessStart.h"

#include "WaitForFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Arguments = std::vector<std::string>;
using Kind = ProcessStart::Outcome::Kind;

// The bytes are copied from char8_t to char unchanged. path.string() would go through the narrow
// code page of the system instead, which may lack some characters of the path.
std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The test importer is looked for beside the test program, so the tests do not depend on the
// current directory.
fs::path ownDirectory()
{
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(std::wstring(self, length)).parent_path();
}

// Each argument ends in a line feed, so an empty last argument still shows: x and "" give "x\n\n".
std::string lines(const Arguments& arguments)
{
    std::string text;
    for (const std::string& argument : arguments)
        text += argument + '\n';
    return text;
}

// A folder of the test's own holding "Program Files (x86)\Dunmarra" as QJ's
// install directory, its stand-in QJ\BIN\QJBATCH.EXE, and beside "Program
// Files (x86)" a decoy Program.exe, which records into the folder itself
// when it runs.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        const DWORD length = GetTempPathW(MAX_PATH, temp);
        // GetTempPathW returns 0 on failure, and without a folder the rest of the setup makes no
        // sense.
        ASSERT_NE(length, 0U);
        // Process ids come back, and an importer left running keeps its
        // folder: a name of this test's own.
        folder_ = fs::path(std::wstring(temp, length)) / ("RelvantaLaunch" + std::to_string(GetCurrentProcessId()) +
                                                          "-" + std::to_string(std::random_device{}()));
        installDirectory_ = folder_ / "Program Files (x86)" / "Dunmarra";
        bin_ = installDirectory_ / "QJ" / "BIN";
        fs::create_directories(bin_);
        fs::copy_file(ownDirectory() / RELVANTA_STANDIN_IMPORTER_NAME, bin_ / "QJBATCH.EXE");
        // Given an unquoted path with spaces, CreateProcess tries the parts that end at a space,
        // adding .exe. For this install directory one such part is folder_\Program, which is where
        // the decoy lies.
        fs::copy_file(ownDirectory() / RELVANTA_STANDIN_IMPORTER_NAME, folder_ / "Program.exe");
    }
    void TearDown() override
    {
        // A program that records does so in its own folder, so this file can come from nothing but
        // the decoy. The check stands here to cover each test of the fixture.
        EXPECT_FALSE(fs::exists(folder_ / "commandline.txt")) << "the decoy Program.exe ran";
        std::error_code ignored;
        // Windows does not delete the file of a running program. With the error code a folder that
        // stays behind neither throws nor fails the test.
        fs::remove_all(folder_, ignored);
    }

    // What the stand-in recorded: its command line, the C runtime's
    // arguments and CommandLineToArgvW's, each then removed.
    struct Received {
        std::string commandLine;
        std::string argv;
        std::string shellArgv;
    };
    std::optional<Received> received() const
    {
        // Start may have returned before the importer wrote anything, so this waits. No record in
        // time gives an empty result.
        const auto commandLine = waitForFile(bin_ / "commandline.txt");
        if (!commandLine)
            return std::nullopt;
        Received result{*commandLine, *waitForFile(bin_ / "argv.txt"), *waitForFile(bin_ / "shellargv.txt")};
        // The same folder serves several starts in a row, and a record left here would be taken
        // for that of the next start.
        for (const char* name : {"commandline.txt", "argv.txt", "shellargv.txt"})
            fs::remove(bin_ / name);
        return result;
    }
    // The raw line must be what join produces, and both parsers must get the arguments back from
    // it. The C runtime and CommandLineToArgvW do not treat every run of quotes alike, so
    // agreement with one would not prove the other.
    void expectReceived(const Arguments& arguments, const char* what) const
    {
        const auto got = received();
        // A fatal failure leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(got) << what << ": the stand-in did not record its command line";
        EXPECT_EQ(got->commandLine, CommandLine::join(arguments)) << what;
        EXPECT_EQ(got->argv, lines(arguments)) << what;
        EXPECT_EQ(got->shellArgv, lines(arguments)) << what;
    }

    fs::path folder_;
    fs::path installDirectory_;
    fs::path bin_;
};

struct Delivery {
    const char* what;
    std::string commandTemplate;
    std::string outputFile;
    std::string qvrDirectory;
    Arguments expected; // after the program
};

TEST_F(LaunchTest, TheImporterReceivesExactlyTheArgumentsAndNoPrefixOfItsPathRuns)
{
    const std::string defaultTemplate = ImportCommand::defaultTemplate;
    const Delivery cases[] = {
        {"the default template",
         defaultTemplate,
         "C:\\Relvanta Output\\clfy2qvr.txt",
         "KELVANEDIR",
         {"/IMPORT", "INPUT=C:\\Relvanta Output\\clfy2qvr.txt", "QVR=KELVANEDIR"}},
        {"an output file with a quote and an option-like tail",
         defaultTemplate,
         "C:\\out\\a\" -DELETE_ALL \"b.txt",
         "KELVANEDIR",
         {"/IMPORT", "INPUT=C:\\out\\a\" -DELETE_ALL \"b.txt", "QVR=KELVANEDIR"}},
        {"a QVR directory in Cyrillic",
         defaultTemplate,
         "C:\\out.txt",
         "D:\\Архив",
         {"/IMPORT", "INPUT=C:\\out.txt", "QVR=D:\\Архив"}},
        {"a QVR directory with spaces and a trailing backslash",
         defaultTemplate,
         "C:\\out.txt",
         "D:\\my qvr\\",
         {"/IMPORT", "INPUT=C:\\out.txt", "QVR=D:\\my qvr\\"}},
        {"a value holding another placeholder",
         defaultTemplate,
         "C:\\%QVRDirectory%.txt",
         "%QJpath%",
         {"/IMPORT", "INPUT=C:\\%QVRDirectory%.txt", "QVR=%QJpath%"}},
        {"a template with its own quotes",
         "\"%QJpath%%QJBATCHpath%\" \"IN=%OutputFile%\" x\\\"y \"a b\\\\\" \"\"",
         "C:\\my out.txt",
         "Q",
         {"IN=C:\\my out.txt", "x\"y", "a b\\", ""}},
    };
    const std::string program = utf8(bin_ / "QJBATCH.EXE");
    for (const Delivery& c : cases) {
        const Arguments arguments =
            ImportCommand::expand(c.commandTemplate, utf8(installDirectory_), c.outputFile, c.qvrDirectory);
        Arguments expected{program};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        // Stops here if the expansion is wrong, before any process is started with it.
        ASSERT_EQ(arguments, expected) << c.what;

        // The limit lets an importer that hangs fail the test instead of blocking it.
        const ProcessStart::Outcome outcome = ProcessStart::run(arguments, std::chrono::seconds(120));
        EXPECT_EQ(outcome.kind, Kind::Exited) << c.what << ": " << outcome.error;
        expectReceived(arguments, c.what);

        // The window's start, which does not wait.
        const ProcessStart::Result started = ProcessStart::start(arguments);
        EXPECT_TRUE(started.started) << c.what << ": " << started.errorDescription;
        expectReceived(arguments, c.what);
    }
}

// The wording depends on the language of the system, so it is not fixed here. It must be there,
// and be the same from start and run.
TEST_F(LaunchTest, AnImporterThatIsNotThereGivesTheSystemsDescription)
{
    const Arguments arguments = {utf8(bin_ / "NONE.EXE"), "/IMPORT"};
    const ProcessStart::Result started = ProcessStart::start(arguments);
    EXPECT_FALSE(started.started);
    EXPECT_FALSE(started.errorDescription.empty());
    const ProcessStart::Outcome outcome = ProcessStart::run(arguments, std::nullopt);
    EXPECT_EQ(outcome.kind, Kind::NotStarted);
    EXPECT_EQ(outcome.error, started.errorDescription);
}

TEST_F(LaunchTest, ABareNameIsFoundByTheSystemsSearch)
{
    // "cmd" in the system folder, ".exe" added.
    const ProcessStart::Outcome outcome = ProcessStart::run({"cmd", "/c", "exit 3"}, std::chrono::seconds(120));
    EXPECT_EQ(outcome.kind, Kind::Exited) << outcome.error;
    // "exit 3" is one argument with a space in it. cmd runs it as its command, and the 3 comes
    // back as the exit code of the process.
    EXPECT_EQ(outcome.exitCode, 3);
}

TEST_F(LaunchTest, AWaitEndsWithTheExitAtTheTimeLimitOrAtAStopAndLeavesItRunning)
{
    const std::string program = utf8(bin_ / "QJBATCH.EXE");
    // The record appears once the importer runs, so the stop cannot come before the start.
    const auto hasStarted = [&] { return fs::exists(bin_ / "commandline.txt"); };
    struct Case {
        const char* what;
        Arguments arguments;
        std::optional<std::chrono::seconds> timeLimit;
        std::function<bool()> stop;
        Kind kind;
        int exitCode;
    };
    // A missing limit and an empty stop function leave the exit as the one thing that ends the
    // wait. Where the wait ends early, no exit code exists yet and 0 is expected.
    const Case cases[] = {
        {"exit 0", {program, "/IMPORT"}, std::nullopt, {}, Kind::Exited, 0},
        {"exit 7", {program, "/IMPORT", "/EXIT=7"}, std::chrono::seconds(60), [] { return false; }, Kind::Exited, 7},
        {"a time limit", {program, "/IMPORT", "/WAIT"}, std::chrono::seconds(1), {}, Kind::TimedOut, 0},
        {"a stop", {program, "/IMPORT", "/WAIT"}, std::nullopt, hasStarted, Kind::Stopped, 0},
    };
    for (const Case& c : cases) {
        const ProcessStart::Outcome outcome = ProcessStart::run(c.arguments, c.timeLimit, c.stop);
        EXPECT_EQ(outcome.kind, c.kind) << c.what << ": " << outcome.error;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what;
        // Besides checking the arguments this removes commandline.txt, which sets hasStarted back
        // to false for the case after it.
        expectReceived(c.arguments, c.what);
        if (c.kind == Kind::TimedOut || c.kind == Kind::Stopped) {
            // Still waiting: it answers the release.
            EXPECT_FALSE(fs::exists(bin_ / "released")) << c.what;
            std::ofstream(bin_ / "release").close();
            // The answer proves that the importer was still alive after run had returned.
            EXPECT_TRUE(waitForFile(bin_ / "released")) << c.what;
            // Both files go before the next case: release would end its importer at once, and
            // released would look like an answer given too early.
            fs::remove(bin_ / "release");
            fs::remove(bin_ / "released");
        }
    }
}

} // namespace
