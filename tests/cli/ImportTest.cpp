#include "CliHarness.h"
#include "DictionarySql.h"
#include "FixtureText.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <QThread>

#include <filesystem>
#include <optional>

#include <csignal>
#include <sys/types.h>

namespace {

namespace fs = std::filesystem;

TEST(Import, TheImportersExitStatusDecidesOurs)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    struct Case {
        const char* what;
        std::string commandTemplate;
        int exitCode;
        std::optional<std::string> importerStatus; // none: never started
        std::string err; // "<command line>" stands for the expanded text, "*" for Qt's prefix of a system text
    };
    const Case cases[] = {
        {"exit 0", "\"%QJpath%/importer\" /IMPORT INPUT=\"%OutputFile%\" QVR=%QVRDirectory% --exit 0", 0, "0", ""},
        {"exit 5", "\"%QJpath%/importer\" /IMPORT INPUT=\"%OutputFile%\" QVR=%QVRDirectory% --exit 5", 3, "5",
         "The import command ended with exit status 5:\n<command line>\n"},
        {"a program that is not there", "%QJpath%/missing INPUT=\"%OutputFile%\"", 1, std::nullopt,
         "Could not start the import command:\n\n*No such file or directory\n\n<command line>\n"},
        {"an empty template", "", 1, std::nullopt, "The import command line is empty, so no import was started.\n"},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        const QjInstallation qj(folder);
        const std::string output = folder.path("out file.txt");
        QStringList arguments = sqliteArguments(db.dsn(), output) << "--import"
                                                                  << "--qvr-directory"
                                                                  << "KELVANEDIR";
        arguments << "--command-line" << QString::fromStdString(c.commandTemplate);
        const CliResult result = runExtract(arguments, {}, qj.environment);

        std::string commandLine = c.commandTemplate;
        for (const auto& [placeholder, value] : {std::pair<std::string, std::string>{"%QJpath%", qj.directory},
                                                 {"%OutputFile%", output},
                                                 {"%QVRDirectory%", "KELVANEDIR"}})
            for (std::size_t at; (at = commandLine.find(placeholder)) != std::string::npos;)
                commandLine.replace(at, placeholder.size(), value);
        // The worked example's finding is said before the import.
        std::string err = findingsLine(1) + c.err;
        if (const auto at = err.find("<command line>"); at != std::string::npos)
            err.replace(at, 14, commandLine);

        EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
        if (const auto star = err.find('*'); star != std::string::npos) {
            EXPECT_TRUE(result.err.starts_with(err.substr(0, star)) && result.err.ends_with(err.substr(star + 1)))
                << c.what << ": " << result.err;
        } else {
            EXPECT_EQ(result.err, err) << c.what;
        }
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
    const std::string commandLine = qj.program + " --sleep 600";
    const CliResult result =
        runExtract(sqliteArguments(db.dsn(), folder.path("out.txt")) << "--import"
                                                                     << "--import-timeout"
                                                                     << "1"
                                                                     << "--command-line"
                                                                     << "%QJpath%/importer --sleep 600",
                   {}, qj.environment);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, findingsLine(1) +
                              "The import command was still running after 1 second and is left running:\n" +
                              commandLine + "\n");

    for (int attempt = 0; attempt < 300 && !fs::exists(qj.program + ".pid"); ++attempt)
        QThread::msleep(100);
    ASSERT_TRUE(fs::exists(qj.program + ".pid"));
    const pid_t importer = std::stoi(readFile(qj.program + ".pid"));
    EXPECT_EQ(kill(importer, 0), 0) << "the importer was stopped";
    kill(importer, SIGKILL);
}

} // namespace
