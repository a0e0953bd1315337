#include "CliHarness.h"
#include "DictionarySql.h"
#include "FixtureText.h"
#include "SqlStateText.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using Entries = std::map<QString, std::optional<QString>>;

// The options for the entries; an entry without a value is left out.
QStringList argumentsFor(const Entries& entries)
{
    QStringList arguments;
    for (const auto& [option, value] : entries)
        if (value)
            arguments << option << *value;
    return arguments;
}

TEST(Checks, EachFailedCheckSaysTheWindowsTextEndsWith1AndLosesNothing)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    TestFolder folder;
    const std::string kept = folder.path("kept.txt");
    const std::string previous = "the previous import file\r\n";
    const Entries good = {{"--dsn", QString::fromStdString(db.dsn())}, {"--db-type", "MS SQL"}, {"--owner", "sa"},
                          {"--alias", "salesdb"}, {"--output", QString::fromStdString(kept)}};
    struct Case {
        const char* what;
        Entries changes;
        std::string err;
    };
    const Case cases[] = {
        {"no database type", {{"--db-type", std::nullopt}}, "You must select a Database Type\n"},
        {"no database type nor data source", {{"--db-type", std::nullopt}, {"--dsn", ""}},
         "You must select a Database Type\n"},
        {"an empty data source name", {{"--dsn", ""}}, "Connection Failed...\n"},
        {"no data source name at all", {{"--dsn", std::nullopt}}, "Connection Failed...\n"},
        {"an unknown data source", {{"--dsn", "RelvantaNoSuchSource"}},
         "Error: " + sqlStateText("IM002") + "\nConnection Failed...\n"},
        {"no table owner", {{"--owner", ""}}, "You must specify a table owner.\n"},
        {"no table owner nor alias", {{"--owner", ""}, {"--alias", std::nullopt}}, "You must specify a table owner.\n"},
        {"no DB alias", {{"--alias", ""}}, "You must specify a DB Alias.\n"},
        {"an output folder that does not exist", {{"--output", folder.qpath("missing/clfy2qvr.txt")}},
         "Encountered the following error when trying to write schema file:\n\nNo such file or directory\n"},
        {"an output that is a folder", {{"--output", folder.qpath("")}},
         "Encountered the following error when trying to write schema file:\n\nIs a directory\n"},
    };
    for (const auto& c : cases) {
        writeFile(kept, previous);
        Entries entries = good;
        for (const auto& [option, value] : c.changes)
            entries[option] = value;
        const CliResult result = runExtract(argumentsFor(entries));
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(readFile(kept), previous) << c.what;
    }
}

TEST(Checks, ATableListFailureIsSaidAndTheRunGoesOnWithoutPrimaryKeys)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    QStringList arguments = sqliteArguments(db.dsn(), output);
    arguments << "--db-type" << "Oracle";
    const CliResult result = runExtract(arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err.rfind("Error: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.out, "Saved to: " + output + " (6 relationship statements, 0 primary-key statements)\n");
    const std::string expected = fixtureText("worked-example.txt");
    EXPECT_EQ(readFile(output), expected.substr(0, expected.find("CREATE PK ")));
}

TEST(Extraction, TheWorkedExampleByteForByte)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    TestFolder folder;
    const std::string output = folder.path("worked example.txt");
    // The alias is upper-cased as the window does.
    const CliResult result = runExtract(sqliteArguments(db.dsn(), output, "salesDb"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "") << "no progress when standard error is no terminal";
    EXPECT_EQ(result.out, "Saved to: " + output + " (6 relationship statements, 4 primary-key statements)\n");
    EXPECT_EQ(readFile(output), fixtureText("worked-example.txt"));
}

TEST(Extraction, UserTablesAreIncludedUnlessLeftOut)
{
    SqliteDatabase db(dictionarySql({{}, {}, {"table_case", "table_x_mine", "Table_X_Notes"}}));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const std::string userTables = "CREATE PK SALESDB.sa.Table_X_Notes\r\n  COLS (objid);\r\n\r\n"
                                   "CREATE PK SALESDB.sa.table_case\r\n  COLS (objid);\r\n\r\n"
                                   "CREATE PK SALESDB.sa.table_x_mine\r\n  COLS (objid);\r\n\r\n";
    const std::string caseOnly = "CREATE PK SALESDB.sa.table_case\r\n  COLS (objid);\r\n\r\n";
    struct Case {
        QStringList options;
        std::string file;
    };
    for (const auto& c : {Case{{}, userTables}, Case{{"--user-tables"}, userTables}, Case{{"--no-user-tables"}, caseOnly}}) {
        const CliResult result = runExtract(sqliteArguments(db.dsn(), output) + c.options, {});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(output), c.file) << c.options.join(' ').toStdString();
    }
}

} // namespace
