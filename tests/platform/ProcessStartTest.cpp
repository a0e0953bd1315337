#include "ProcessStart.h"

#include "WaitForFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

class ProcessStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary_.isValid());
        directory_ = temporary_.path().toStdString();
        fs::create_directories(directory_ / "path with space");
        program_ = directory_ / "path with space" / "prog";
        fs::copy_file(RELVANTA_STANDIN_IMPORTER, program_);
    }

    QTemporaryDir temporary_;
    fs::path directory_;
    fs::path program_;
};

struct Split {
    const char* name;
    const char* arguments;
    std::vector<std::string> expected;
};

class CommandLineSplitTest : public ProcessStartTest, public ::testing::WithParamInterface<Split> { };

TEST_P(CommandLineSplitTest, StartsTheProgramWithTheWords)
{
    const Split& split = GetParam();
    const ProcessStart::Result result = ProcessStart::start("\"" + program_.string() + "\" " + split.arguments);
    ASSERT_TRUE(result.started) << result.errorDescription;
    ASSERT_TRUE(result.errorDescription.empty());

    const auto record = waitForFile(program_.string() + ".args");
    ASSERT_TRUE(record) << "the stand-in did not record its arguments";
    std::vector<std::string> expected{program_.string()};
    expected.insert(expected.end(), split.expected.begin(), split.expected.end());
    EXPECT_EQ(lines(*record), expected);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, CommandLineSplitTest,
                         ::testing::Values(Split{"ImportTemplate",
                                                 "/IMPORT INPUT=\"/tmp/x y.txt\" QVR=DIR",
                                                 {"/IMPORT", "INPUT=/tmp/x y.txt", "QVR=DIR"}},
                                           Split{"NothingExpanded",
                                                 "C:\\Temp\\out.txt $HOME * 'a b' `id`",
                                                 {"C:\\Temp\\out.txt", "$HOME", "*", "'a", "b'", "`id`"}}),
                         [](const auto& row) { return std::string(row.param.name); });

struct Failure {
    const char* name;
    const char* program; // below the test's directory
    int error;
};

class StartFailureTest : public ProcessStartTest, public ::testing::WithParamInterface<Failure> {
protected:
    void SetUp() override
    {
        ProcessStartTest::SetUp();
        fs::copy_file(program_, directory_ / "not-executable");
        fs::permissions(directory_ / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
    }
};

TEST_P(StartFailureTest, GivesTheSystemsReason)
{
    const Failure& failure = GetParam();
    const ProcessStart::Result result = ProcessStart::start((directory_ / failure.program).string() + " /IMPORT");
    EXPECT_FALSE(result.started);
    EXPECT_NE(result.errorDescription.find(std::generic_category().message(failure.error)), std::string::npos)
        << result.errorDescription;
}

INSTANTIATE_TEST_SUITE_P(Programs, StartFailureTest,
                         ::testing::Values(Failure{"Missing", "absent/prog", ENOENT},
                                           Failure{"NotExecutable", "not-executable", EACCES}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
