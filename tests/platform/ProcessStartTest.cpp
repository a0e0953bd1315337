/*
 * Starts real processes through ProcessStart on a POSIX system and checks which arguments reach
 * them and how their end or failure is reported. The fixture copies a test importer into a
 * temporary folder, and that copy leaves its arguments and process id in .args and .pid files
 * named after its own path. With --wait it stays alive until a .release file of the same name
 * appears. Tests read the records through waitForFile, because start returns without waiting for
 * the importer. A path that is used again must first lose its old records, or the next check would
 * read those of the earlier run.
 */
#include "ImportCommand.h"
#include "ProcessStart.h"

#include "WaitForFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Arguments = std::vector<std::string>;
using Kind = ProcessStart::Outcome::Kind;

// A final line end adds no extra element, so "a\nb\n" gives a and b, while an empty line in
// between is kept as an empty argument.
Arguments lines(const std::string& text)
{
    Arguments result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Sets an environment variable for the scope, then puts it back.
class ScopedVariable {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid after the environment changes.
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        // A variable that was not set before is removed again, not left behind as an empty one.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A second object for the same variable would restore the old value a second time, at whatever
    // moment it was destroyed.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Just the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

class ProcessStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running without a folder.
        ASSERT_TRUE(temporary_.isValid());
        directory_ = temporary_.path().toStdString();
    }
    // This runs before the member temporary_ deletes the folder. For importer.pid it creates
    // importer.release, the name the importer copy beside it waits for. Without it, a test that
    // broke off early could leave a process running.
    void TearDown() override
    {
        // Any stand-in still waiting ends.
        for (const auto& entry : fs::recursive_directory_iterator(directory_))
            if (entry.path().extension() == ".pid")
                std::ofstream(fs::path(entry.path()).replace_extension(".release"));
    }

    // A copy of the stand-in at `relative`, below the test's folder.
    std::string importer(const std::string& relative) const
    {
        const fs::path program = directory_ / relative;
        fs::create_directories(program.parent_path());
        // copy_file throws if the target exists, so a test that wants the same path again has to
        // remove the earlier copy first.
        fs::copy_file(RELVANTA_STANDIN_IMPORTER, program);
        return program.string();
    }
    // The first element is the program name as the process saw it. If no record appears in time
    // the result is empty, which compares unequal to any expected list.
    static std::optional<Arguments> received(const std::string& program)
    {
        const auto record = waitForFile(program + ".args");
        return record ? std::optional(lines(*record)) : std::nullopt;
    }

    QTemporaryDir temporary_;
    fs::path directory_;
};

struct Delivery {
    const char* what;
    std::string installDirectory; // below the test's folder
    std::string commandTemplate;
    std::string outputFile;
    std::string qvrDirectory;
    Arguments expected; // after the program; "<qj>" stands for the install directory
};

// Each row goes through run and then through start, so both ways of launching are held to the same
// arguments.
TEST_F(ProcessStartTest, TheImporterReceivesExactlyTheArgumentsOfTheTemplate)
{
    // One placeholder stands in quotes and the other does not, yet each value must arrive as one
    // argument: /srv/my qvr comes through whole behind QVR= although nothing quotes it.
    const std::string ours = "/IMPORT INPUT=\"%OutputFile%\" QVR=%QVRDirectory%";
    const Delivery cases[] = {
        {"plain values",
         "qj",
         "%QJpath%/importer " + ours,
         "/tmp/out.txt",
         "KELVANEDIR",
         {"/IMPORT", "INPUT=/tmp/out.txt", "QVR=KELVANEDIR"}},
        {"an install directory with spaces",
         "QJ Suite",
         "%QJpath%/importer " + ours,
         "/tmp/out.txt",
         "Q",
         {"/IMPORT", "INPUT=/tmp/out.txt", "QVR=Q"}},
        {"an install directory with quotes",
         "q \"J\" 's'",
         "%QJpath%/importer " + ours,
         "/tmp/out.txt",
         "Q",
         {"/IMPORT", "INPUT=/tmp/out.txt", "QVR=Q"}},
        {"an install directory in Latin-1",
         "Gr\xf6\xdf\x65",
         "%QJpath%/importer " + ours,
         "/tmp/out.txt",
         "Q",
         {"/IMPORT", "INPUT=/tmp/out.txt", "QVR=Q"}},
        {"an output file with a quote and an option-like tail",
         "qj",
         "%QJpath%/importer " + ours,
         "/tmp/a\" -DELETE_ALL \"b.txt",
         "Q",
         {"/IMPORT", "INPUT=/tmp/a\" -DELETE_ALL \"b.txt", "QVR=Q"}},
        {"an output file that is not UTF-8",
         "qj",
         "%QJpath%/importer " + ours,
         "/tmp/M\xe4rz\xff.txt",
         "Q",
         {"/IMPORT", "INPUT=/tmp/M\xe4rz\xff.txt", "QVR=Q"}},
        {"a QVR directory with spaces",
         "qj",
         "%QJpath%/importer " + ours,
         "/tmp/out.txt",
         "/srv/my qvr",
         {"/IMPORT", "INPUT=/tmp/out.txt", "QVR=/srv/my qvr"}},
        {"a value holding another placeholder",
         "qj",
         "%QJpath%/importer " + ours,
         "/tmp/%QVRDirectory%.txt",
         "%QJpath%",
         {"/IMPORT", "INPUT=/tmp/%QVRDirectory%.txt", "QVR=%QJpath%"}},
        {"a template with its own quotes",
         "my qj",
         "'%QJpath%/importer' \"%OutputFile%\" 'a \"b\"' \"\"\"c\"\"\"",
         "/tmp/my out.txt",
         "Q",
         {"/tmp/my out.txt", "a \"b\"", "\"c\""}},
    };
    for (const Delivery& c : cases) {
        const std::string install = (directory_ / c.installDirectory).string();
        const std::string program = importer(c.installDirectory + "/importer");
        const Arguments arguments = ImportCommand::expand(c.commandTemplate, install, c.outputFile, c.qvrDirectory);
        Arguments expected{program};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        // Fatal, so that a wrongly expanded list is not launched at all and a later mismatch can
        // be put down to ProcessStart.
        ASSERT_EQ(arguments, expected) << c.what;

        const ProcessStart::Outcome outcome = ProcessStart::run(arguments, std::nullopt);
        EXPECT_EQ(outcome.kind, Kind::Exited) << c.what << ": " << outcome.error;
        EXPECT_EQ(received(program), expected) << c.what;
        // This also deletes the .args record. Otherwise the check after start would find the
        // record of run and pass without the second process having written anything.
        fs::remove_all(install);

        // The window's start, which does not wait.
        importer(c.installDirectory + "/importer");
        const ProcessStart::Result started = ProcessStart::start(arguments);
        EXPECT_TRUE(started.started) << c.what << ": " << started.errorDescription;
        // start has returned by now, perhaps before the importer wrote its record, so this check
        // may have to wait for the file.
        EXPECT_EQ(received(program), expected) << c.what;
        fs::remove_all(install);
    }
}

// The decoy lies exactly where a split at the space in "QJ Suite" would point: a program QJ that
// gets Suite/importer as an argument.
TEST_F(ProcessStartTest, APathWithSpacesNeverStartsItsFirstWord)
{
    // The classic hijack: /opt/QJ beside "/opt/QJ Suite".
    const std::string decoy = importer("QJ");
    const std::string program = importer("QJ Suite/importer");
    const Arguments arguments =
        ImportCommand::expand("%QJpath%/importer /IMPORT", (directory_ / "QJ Suite").string(), "out.txt", "Q");
    EXPECT_EQ(ProcessStart::run(arguments, std::nullopt).kind, Kind::Exited);
    EXPECT_EQ(received(program), (Arguments{program, "/IMPORT"}));
    // run has waited for whatever it started, so a decoy launched by mistake would have left its
    // record by this point.
    EXPECT_FALSE(fs::exists(decoy + ".args"));
}

TEST_F(ProcessStartTest, ANameIsLookedUpOnPathAndAPathNeverIs)
{
    const std::string program = importer("bin/importer");
    importer("bin/sub/importer");
    // PATH is replaced as a whole, so the copy in bin is the one importer that the search can
    // find.
    const ScopedVariable path("PATH", (directory_ / "bin").string());
    EXPECT_EQ(ProcessStart::run({"importer", "x"}, std::nullopt).kind, Kind::Exited);
    // The record lies beside the program that was found, but the first argument is still the bare
    // word passed in, not the resolved path.
    EXPECT_EQ(received(program), (Arguments{"importer", "x"}));

    // Relative to the current directory, which does not hold it.
    const ProcessStart::Outcome relative = ProcessStart::run({"sub/importer"}, std::nullopt);
    // bin/sub/importer does exist, so joining the name to the PATH entry would have started it. A
    // name with a slash in it must therefore fail with ENOENT.
    EXPECT_EQ(relative.kind, Kind::NotStarted);
    EXPECT_EQ(relative.error, std::generic_category().message(ENOENT));
    EXPECT_FALSE(fs::exists(directory_ / "bin/sub/importer.args"));
}

struct Failure {
    const char* what;
    Arguments arguments; // "<dir>" stands for the test's folder
    int error;
};

// start and run must both report failure, with the same message, and the test compares it with the
// text for the errno value.
TEST_F(ProcessStartTest, AProgramThatCannotStartGivesTheSystemsReason)
{
    const std::string program = importer("not-executable");
    // This replaces the whole mode and leaves no execute bit for anyone, so the start is refused
    // even when the tests run as root.
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    // The row with the NUL gives the string its length, as the literal alone would end at "a". A
    // program receives its arguments as C strings, which cannot carry a NUL. The row uses the file
    // that is not executable and still expects EINVAL, not EACCES, so the arguments have to be
    // checked before the start is tried.
    const Failure cases[] = {
        {"missing", {(directory_ / "absent/prog").string(), "/IMPORT"}, ENOENT},
        {"not executable", {program}, EACCES},
        {"a directory", {directory_.string()}, EACCES},
        {"no name on PATH", {"relvanta-no-such-program"}, ENOENT},
        {"a NUL inside an argument", {program, std::string("a\0b", 3)}, EINVAL},
        {"no arguments", {}, EINVAL},
    };
    for (const Failure& c : cases) {
        const std::string reason = std::generic_category().message(c.error);
        const ProcessStart::Result started = ProcessStart::start(c.arguments);
        EXPECT_FALSE(started.started) << c.what;
        EXPECT_EQ(started.errorDescription, reason) << c.what;
        const ProcessStart::Outcome outcome = ProcessStart::run(c.arguments, std::nullopt);
        EXPECT_EQ(outcome.kind, Kind::NotStarted) << c.what;
        EXPECT_EQ(outcome.error, reason) << c.what;
    }
}

TEST_F(ProcessStartTest, AWaitEndsWithTheExitAtTheTimeLimitOrAtAStopAndLeavesItRunning)
{
    const std::string program = importer("importer");
    // Stopping when the .pid file exists, and not at once, makes sure that the importer is really
    // up when the wait ends.
    const auto hasStarted = [&] { return fs::exists(program + ".pid"); };
    struct Case {
        const char* what;
        Arguments options;
        // Without a value the wait has no time limit.
        std::optional<std::chrono::seconds> timeLimit;
        // An empty function means that nothing but the exit or the time limit ends the wait.
        std::function<bool()> stop;
        Kind kind;
        int exitCode;
    };
    // The exit 7 row sets both a limit and a stop function that stays false, to show that neither
    // gets in the way of an ordinary exit. When the wait ends early there is no exit code yet, and
    // 0 is expected.
    const Case cases[] = {
        {"exit 0", {}, std::nullopt, {}, Kind::Exited, 0},
        {"exit 7", {"--exit", "7"}, std::chrono::seconds(60), [] { return false; }, Kind::Exited, 7},
        {"a time limit", {"--wait"}, std::chrono::seconds(1), {}, Kind::TimedOut, 0},
        {"a stop", {"--wait"}, std::nullopt, hasStarted, Kind::Stopped, 0},
    };
    for (const Case& c : cases) {
        Arguments arguments{program};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProcessStart::Outcome outcome = ProcessStart::run(arguments, c.timeLimit, c.stop);
        EXPECT_EQ(outcome.kind, c.kind) << c.what << ": " << outcome.error;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what;
        // After a one second limit the importer may not have written its id yet, so the file is
        // waited for.
        const auto pid = waitForFile(program + ".pid");
        ASSERT_TRUE(pid) << c.what;
        if (c.kind == Kind::TimedOut || c.kind == Kind::Stopped) {
            // Signal 0 delivers nothing and just asks whether the process exists.
            EXPECT_EQ(kill(std::stoi(*pid), 0), 0) << c.what << ": the importer was ended";
            std::ofstream(program + ".release");
            // Our child: reaped here, so that the next case starts afresh.
            waitpid(std::stoi(*pid), nullptr, 0);
            // Removed after waitpid, when the importer no longer needs it. Left in place, it would
            // release the next importer started with --wait at once.
            fs::remove(program + ".release");
        }
        // A .pid file left over would make hasStarted true before the next importer runs, and the
        // checks would then look at the wrong process.
        fs::remove(program + ".pid");
        fs::remove(program + ".args");
    }
}

TEST_F(ProcessStartTest, ASignalThatEndsTheImporterIsACrash)
{
    const std::string program = importer("importer");
    // The stop function is used as a hook that runs during the wait. It returns false, so run is
    // never told to stop and has to notice the death of the process itself.
    const auto killIt = [&] {
        // The test for existence comes first because waitForFile alone could hold up the wait loop
        // for a minute. Until the file is there, the call does nothing.
        if (const auto pid = fs::exists(program + ".pid") ? waitForFile(program + ".pid") : std::nullopt)
            kill(std::stoi(*pid), SIGKILL);
        return false;
    };
    const ProcessStart::Outcome outcome = ProcessStart::run({program, "--wait"}, std::nullopt, killIt);
    EXPECT_EQ(outcome.kind, Kind::Crashed);
    // For a crash the exit code field carries the number of the signal.
    EXPECT_EQ(outcome.exitCode, SIGKILL);
    EXPECT_FALSE(outcome.error.empty());
}

} // namespace
