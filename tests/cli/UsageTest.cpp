#include "CliHarness.h"

#include <gtest/gtest.h>

namespace {

TEST(Usage, CommandLineErrorsEndWithStatus2AndSayWhat)
{
    struct Case {
        QStringList arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, "Unknown option 'bogus'."},
        {{"--dsn"}, "Missing value after '--dsn'."},
        {{"extra"}, "Unexpected argument 'extra'."},
        {{"--db-type", "SQL Server"}, "--db-type must be \"Oracle\" or \"MS SQL\", not \"SQL Server\"."},
        {{"--db-type", "oracle"}, "--db-type must be \"Oracle\" or \"MS SQL\", not \"oracle\"."},
        {{"--import", "--import-timeout", "0"},
         "--import-timeout takes a whole number of seconds from 1 to 4294967, not \"0\"."},
        {{"--import", "--import-timeout", "ten"},
         "--import-timeout takes a whole number of seconds from 1 to 4294967, not \"ten\"."},
        {{"--command-line", "x"}, "--command-line, --qvr-directory and --import-timeout go with --import."},
        {{"--import-timeout", "5"}, "--command-line, --qvr-directory and --import-timeout go with --import."},
        {{"--user-tables", "--no-user-tables"}, "--user-tables and --no-user-tables exclude each other."},
        {{"--output", ""}, "--output takes the path of the import file to write."},
        {{"--report", ""}, "--report takes the path of the page to write."},
        {{"--dsn", "a", "--dsn", "b"}, "--dsn is given more than once; it takes one value."},
        {{"--report", "a.html", "--output", "out.txt", "--report", "b.html"},
         "--report is given more than once; it takes one value."},
        // The password is never an option.
        {{"--password", "secret"}, "Unknown option 'password'."},
    };
    for (const auto& c : cases) {
        const CliResult result = runExtract(c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.exitCode, 2) << what;
        EXPECT_EQ(result.err,
                  "relvanta-extract: " + c.message + "\nTry 'relvanta-extract --help' for more information.\n")
            << what;
        EXPECT_EQ(result.out, "") << what;
    }
}

TEST(Usage, HelpAndVersion)
{
    const CliResult help = runExtract({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    const CliResult windowsHelp = runExtract({"/?"});
    EXPECT_EQ(windowsHelp.exitCode, 0);
    EXPECT_EQ(windowsHelp.out, help.out);
    for (const char* option :
         {"--dsn <NAME>", "--uid <USER>", "--password-stdin", "--db-type <TYPE>", "--owner <OWNER>", "--alias <ALIAS>",
          "--output <FILE>", "--no-user-tables", "--saved", "--import", "--command-line <TEXT>",
          "--qvr-directory <DIR>", "--import-timeout <SECONDS>", "--changes", "--quiet", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.out.find("settings-application"), std::string::npos) << "a test-only option is shown";

    const CliResult version = runExtract({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("relvanta-extract ", 0), 0u) << version.out;
}

} // namespace
