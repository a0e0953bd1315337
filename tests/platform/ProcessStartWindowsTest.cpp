#include "ImportCommand.h"
#include "ProcessStart.h"

#include "WaitForFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path ownDirectory()
{
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    return fs::path(std::string(self, length)).parent_path();
}

// A directory D standing for QJ's install directory, with D\QJ\BIN.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        const DWORD length = GetTempPathA(MAX_PATH, temp);
        ASSERT_NE(length, 0U);
        // Process ids come back, and an importer left running keeps its
        // folder: a name of this test's own.
        installDirectory_ =
            fs::path(std::string(temp, length)) /
            ("RelvantaLaunch" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(installDirectory_ / "QJ" / "BIN");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(installDirectory_, ignored);
    }

    fs::path installDirectory_;
};

TEST_F(LaunchTest, ImporterReceivesTheExpandedDefaultTemplate)
{
    const fs::path bin = installDirectory_ / "QJ" / "BIN";
    fs::copy_file(ownDirectory() / RELVANTA_STANDIN_IMPORTER_NAME, bin / "QJBATCH.EXE");

    const std::string commandLine = ImportCommand::expand(ImportCommand::defaultTemplate, installDirectory_.string(),
                                                          "C:\\Relvanta Output\\clfy2qvr.txt", "KELVANEDIR");
    ASSERT_EQ(commandLine,
              installDirectory_.string() +
                  "\\QJ\\BIN\\QJBATCH.EXE /IMPORT INPUT=\"C:\\Relvanta Output\\clfy2qvr.txt\" QVR=KELVANEDIR");
    const ProcessStart::Result result = ProcessStart::start(commandLine);
    ASSERT_TRUE(result.started) << result.errorDescription;
    EXPECT_TRUE(result.errorDescription.empty());

    const auto received = waitForFile(bin / "commandline.txt");
    ASSERT_TRUE(received) << "the stand-in did not record its command line";
    EXPECT_EQ(*received, commandLine);
}

TEST_F(LaunchTest, MissingImporterGivesTheSystemsDescription)
{
    const ProcessStart::Result result =
        ProcessStart::start(installDirectory_.string() + "\\QJ\\BIN\\QJBATCH.EXE /IMPORT INPUT=\"C:\\clfy2qvr.txt\"");
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.errorDescription.empty());
}

TEST_F(LaunchTest, AWaitedImporterGivesItsExitStatusOrIsLeftRunningAtTheTimeLimit)
{
    const fs::path importer = installDirectory_ / "QJ" / "BIN" / "QJBATCH.EXE";
    fs::copy_file(ownDirectory() / RELVANTA_STANDIN_IMPORTER_NAME, importer);
    using Kind = ProcessStart::Outcome::Kind;
    struct Case {
        const char* options;
        std::optional<std::chrono::seconds> timeLimit;
        Kind kind;
        int exitCode;
    };
    const Case cases[] = {
        {" /IMPORT", std::nullopt, Kind::Exited, 0},
        {" /IMPORT /EXIT=7", std::chrono::seconds(60), Kind::Exited, 7},
        {" /IMPORT /SLEEP", std::chrono::seconds(1), Kind::TimedOut, 0},
    };
    for (const Case& c : cases) {
        const std::string commandLine = "\"" + importer.string() + "\"" + c.options;
        const ProcessStart::Outcome outcome = ProcessStart::run(commandLine, c.timeLimit);
        EXPECT_EQ(outcome.kind, c.kind) << c.options << ": " << outcome.error;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.options;
        const auto received = waitForFile(importer.parent_path() / "commandline.txt");
        ASSERT_TRUE(received) << c.options;
        EXPECT_EQ(*received, commandLine);
        fs::remove(importer.parent_path() / "commandline.txt");
    }
    const ProcessStart::Outcome missing =
        ProcessStart::run("\"" + (importer.parent_path() / "NONE.EXE").string() + "\"", std::nullopt);
    EXPECT_EQ(missing.kind, Kind::NotStarted);
    EXPECT_FALSE(missing.error.empty());
}

} // namespace
