#include "CliHarness.h"
#include "DictionarySql.h"
#include "FixtureText.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include <csignal>
#include <string_view>
#include <vector>

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A text with "<qj>" and "<out>" standing for QJ's directory and the output file.
std::string filledIn(std::string text, const std::string& qj, const std::string& output)
{
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"<qj>", qj}, {"<out>", output}})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), value);
    return text;
}

TEST(Import, TheImportersExitStatusDecidesOurs)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    struct Case {
        const char* what;
        std::string commandTemplate;
        int exitCode;
        std::optional<std::string> importerStatus; // none: never started
        std::string err; // the command line as its arguments divide: "<qj>" and "<out>" filled in
        std::string qvrDirectory = "KELVANEDIR";
    };
    const Case cases[] = {
        {"exit 0", "\"%QJpath%/importer\" /IMPORT INPUT=\"%OutputFile%\" QVR=%QVRDirectory% --exit 0", 0, "0", ""},
        {"exit 5", "\"%QJpath%/importer\" /IMPORT INPUT=\"%OutputFile%\" QVR=%QVRDirectory% --exit 5", 3, "5",
         "The import command ended with exit status 5:\n<qj>/importer /IMPORT 'INPUT=<out>' QVR=KELVANEDIR --exit 5\n"},
        {"a program that is not there", "%QJpath%/missing INPUT=\"%OutputFile%\"", 1, std::nullopt,
         "Could not start the import command:\n\nNo such file or directory\n\n<qj>/missing 'INPUT=<out>'\n"},
        {"an empty template", "", 1, std::nullopt, "The import command line is empty, so no import was started.\n"},
        {"an empty value as the first word", "%QVRDirectory% \"%QJpath%/importer\" /IMPORT", 1, std::nullopt,
         "Could not start the import command:\n\nNo such file or directory\n\n'' <qj>/importer /IMPORT\n", ""},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        const QjInstallation qj(folder);
        const std::string output = folder.path("out file.txt");
        QStringList arguments = sqliteArguments(db.dsn(), output)
                                << "--import"
                                << "--qvr-directory" << QString::fromStdString(c.qvrDirectory);
        arguments << "--command-line" << QString::fromStdString(c.commandTemplate);
        const CliResult result = runExtract(arguments, {}, qj.environment);

        // The worked example's finding is said before the import.
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(result.err, findingsLine(1) + filledIn(c.err, qj.directory, output)) << c.what;
        EXPECT_EQ(result.out, "Saved to: " + output + " (6 relationship statements, 4 primary-key statements)\n")
            << c.what;
        EXPECT_EQ(readFile(output), fixtureText("worked-example.txt")) << c.what;
        if (c.importerStatus)
            EXPECT_EQ(qj.recorded(), qj.program + "\n/IMPORT\nINPUT=" + output + "\nQVR=KELVANEDIR\n--exit\n" +
                                         *c.importerStatus + "\n")
                << c.what;
        else
            EXPECT_EQ(qj.recorded(), std::nullopt) << c.what;
    }
}

// A quote left open is said before anything is read: no connection is tried
// (the data source does not exist) and nothing is made.
TEST(Import, AQuoteLeftOpenIsRefusedBeforeAnythingIsRead)
{
    TestFolder folder;
    const QjInstallation qj(folder);
    const auto entries = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path("")))
            found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto before = entries();
    const std::string output = folder.path("out.txt");
    const std::string commandTemplate = "%QJpath%/importer /IMPORT INPUT=\"%OutputFile% QVR=%QVRDirectory%";
    const CliResult result = runExtract(sqliteArguments("NoSuchSource", output)
                                            << "--import"
                                            << "--command-line" << QString::fromStdString(commandTemplate),
                                        {}, qj.environment);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "The import command line has an unclosed quote:\n\n" + commandTemplate + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(qj.recorded(), std::nullopt);
}

// Each value stays one argument, whatever it holds, and the program started
// is the one its whole path names.
TEST(Import, TheValuesReachTheImporterWhole)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    struct Case {
        const char* what;
        std::string qjDirectory; // below the test's folder
        std::string outputFile;  // below the test's folder
        std::string qvrDirectory;
    };
    const Case cases[] = {
        {"a QJ directory with spaces", "QJ Suite", "out.txt", "Q"},
        {"a QJ directory with quotes", "q \"J\" 's'", "out.txt", "Q"},
        {"a QJ directory in Latin-1", "Gr\xf6\xdf\x65", "out.txt", "Q"},
        {"an output file with a quote and an option-like tail", "qj", "a\" -DELETE_ALL \"b.txt", "Q"},
        {"a QVR directory with spaces", "qj", "out.txt", "/srv/my qvr"},
        {"values holding placeholders", "qj", "%QVRDirectory%.txt", "%QJpath%"},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        const QjInstallation qj(folder, "/importer", c.qjDirectory);
        // ".../QJ" beside ".../QJ Suite": never started.
        const std::string decoy = folder.path("QJ");
        fs::copy_file(RELVANTA_STANDIN_IMPORTER, decoy);
        const std::string output = folder.path(c.outputFile);
        const CliResult result =
            runExtract(sqliteArguments(db.dsn(), output)
                           << "--import"
                           << "--qvr-directory" << QString::fromStdString(c.qvrDirectory) << "--command-line"
                           << "%QJpath%/importer /IMPORT INPUT=\"%OutputFile%\" QVR=%QVRDirectory%",
                       {}, qj.environment);
        EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.err;
        EXPECT_EQ(qj.recorded(), qj.program + "\n/IMPORT\nINPUT=" + output + "\nQVR=" + c.qvrDirectory + "\n")
            << c.what;
        EXPECT_FALSE(fs::exists(decoy + ".args")) << c.what;
    }
}

// relvanta-extract started with these arguments byte for byte (QProcess
// would carry them as UTF-8) and QJ's installation in the environment; its
// exit status, or -1 when it could not be run.
int runExtractWithBytes(const std::vector<std::string>& arguments, const QjInstallation& qj)
{
    PrivateOdbcIni::instance(); // ODBCINI set for the child to inherit
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("XDG_CONFIG_DIRS="))
            environment.emplace_back(*entry);
    environment.push_back("XDG_CONFIG_DIRS=" + qj.environment.value("XDG_CONFIG_DIRS").toStdString());
    std::vector<char*> argv{const_cast<char*>(RELVANTA_EXTRACT)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, RELVANTA_EXTRACT, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Bytes that are not UTF-8 in the output file's name and the QVR directory
// (carried through relvanta-extract's own arguments) reach the importer as
// they are.
TEST(Import, ArgumentBytesReachTheImporterAsTheyAre)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    TestFolder folder;
    const QjInstallation qj(folder, "/importer", "Gr\xf6\xdf\x65");
    const std::string output = folder.path("M\xe4rz\xff.txt");
    const std::string qvr = "/srv/\xc4rchiv \x80";
    std::vector<std::string> arguments;
    for (const QString& argument : sqliteArguments(db.dsn(), "placeholder"))
        arguments.push_back(argument == "placeholder" ? output : argument.toStdString());
    for (const char* argument : {"--import", "--command-line",
                                 "%QJpath%/importer INPUT=\"%OutputFile%\" QVR=%QVRDirectory%", "--qvr-directory"})
        arguments.emplace_back(argument);
    arguments.push_back(qvr);
    EXPECT_EQ(runExtractWithBytes(arguments, qj), 0);
    EXPECT_EQ(readFile(output), fixtureText("worked-example.txt"));
    EXPECT_EQ(qj.recorded(), qj.program + "\nINPUT=" + output + "\nQVR=" + qvr + "\n");
}

TEST(Import, TheDefaultTemplateAndQvrDirectory)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    TestFolder folder;
    // Linux has no drive letters: the default template names a file whose
    // name holds the backslashes.
    const QjInstallation qj(folder, "\\QJ\\BIN\\QJBATCH.EXE");
    const std::string output = folder.path("out.txt");
    const CliResult result = runExtract(sqliteArguments(db.dsn(), output) << "--import", {}, qj.environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(qj.recorded(),
              qj.directory + "\\QJ\\BIN\\QJBATCH.EXE\n/IMPORT\nINPUT=" + output + "\nQVR=QVRDIRECTORY\n");
}

TEST(Import, NoQjDirectoryOrNoFinishedFileStartsNothing)
{
    TestFolder folder;
    const QjInstallation qj(folder);
    const QStringList import = {"--import", "--command-line", "%QJpath%/importer"};

    SqliteDatabase good(fixtureText("worked-example.sql"));
    QProcessEnvironment noDirectory;
    noDirectory.insert("XDG_CONFIG_DIRS", folder.qpath("qj"));
    const CliResult notFound = runExtract(sqliteArguments(good.dsn(), folder.path("a.txt")) + import, {}, noDirectory);
    EXPECT_EQ(notFound.exitCode, 1);
    EXPECT_EQ(notFound.err, findingsLine(1) + "Could not find QJBATCH.EXE file for import.\n");

    SqliteDatabase bad(dictionarySql({{{"1", "case"}}, {{"1", std::nullopt, "3", "site"}}, {"table_case"}}));
    const std::string unfinished = folder.path("b.txt");
    const CliResult failed = runExtract(sqliteArguments(bad.dsn(), unfinished) + import, {}, qj.environment);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, "The schema extraction did not finish:\n\n"
                          "adp_sch_rel_info, row type_id 1 rel_name 'Null': rel_name is Null\n\n"
                          "No file was written.\nNot saved: " +
                              unfinished + "\n");
    EXPECT_FALSE(fs::exists(unfinished));
    EXPECT_EQ(qj.recorded(), std::nullopt);
}

TEST(Import, AnImporterStillRunningAtTheTimeoutIsLeftRunning)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    TestFolder folder;
    const QjInstallation qj(folder);
    const std::string commandLine = qj.program + " --wait";
    const CliResult result = runExtract(sqliteArguments(db.dsn(), folder.path("out.txt")) << "--import"
                                                                                          << "--import-timeout"
                                                                                          << "1"
                                                                                          << "--command-line"
                                                                                          << "%QJpath%/importer --wait",
                                        {}, qj.environment);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, findingsLine(1) +
                              "The import command was still running after 1 second and is left running:\n" +
                              commandLine + "\n");

    const auto importer = qj.importerId();
    ASSERT_TRUE(importer);
    EXPECT_EQ(kill(*importer, 0), 0) << "the importer was stopped";
}

// A stop while the importer runs ends the wait, not the importer.
TEST(Import, AStopEndsTheWaitAndLeavesTheImporterRunning)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TestFolder folder;
        const QjInstallation qj(folder);
        const std::string output = folder.path("out.txt");
        RunningExtract run(sqliteArguments(db.dsn(), output) << "--import"
                                                             << "--command-line"
                                                             << "%QJpath%/importer --wait",
                           {}, qj.environment);
        ASSERT_TRUE(run.started());
        const auto importer = qj.importerId();
        ASSERT_TRUE(importer) << "the importer never started";
        run.signal(signal);
        const CliResult result = run.finish();
        EXPECT_EQ(result.exitCode, 128 + signal);
        EXPECT_EQ(result.err,
                  findingsLine(1) + "Stopped: the import command is left running:\n" + qj.program + " --wait\n");
        EXPECT_EQ(readFile(output), fixtureText("worked-example.txt"));
        EXPECT_EQ(kill(*importer, 0), 0) << "the importer was stopped by " << signal;
    }
}

} // namespace
