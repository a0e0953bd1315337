#include "CliHarness.h"
#include "DictionarySql.h"
#include "FixtureText.h"
#include "FolderContents.h"
#include "PostgresDatabase.h"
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
    const Entries good = {{"--dsn", QString::fromStdString(db.dsn())},
                          {"--db-type", "MS SQL"},
                          {"--owner", "sa"},
                          {"--alias", "salesdb"},
                          {"--output", QString::fromStdString(kept)}};
    struct Case {
        const char* what;
        Entries changes;
        std::string err;
    };
    const Case cases[] = {
        {"no database type", {{"--db-type", std::nullopt}}, "You must select a Database Type\n"},
        {"no database type nor data source",
         {{"--db-type", std::nullopt}, {"--dsn", ""}},
         "You must select a Database Type\n"},
        {"an empty data source name", {{"--dsn", ""}}, "Connection Failed...\n"},
        {"no data source name at all", {{"--dsn", std::nullopt}}, "Connection Failed...\n"},
        {"an unknown data source",
         {{"--dsn", "RelvantaNoSuchSource"}},
         "Error: " + sqlStateText("IM002") +
             "\nConnection Failed...\n"
             "IM002: [unixODBC][Driver Manager]Data source name not found and no default driver specified\n"},
        {"no table owner", {{"--owner", ""}}, "You must specify a table owner.\n"},
        {"no table owner nor alias", {{"--owner", ""}, {"--alias", std::nullopt}}, "You must specify a table owner.\n"},
        {"no DB alias", {{"--alias", ""}}, "You must specify a DB Alias.\n"},
        {"an output folder that does not exist",
         {{"--output", folder.qpath("missing/clfy2qvr.txt")}},
         "Encountered the following error when trying to write schema file:\n\nNo such file or directory: " +
             folder.path("missing/clfy2qvr.txt") + "\n"},
        {"an output that is a folder",
         {{"--output", folder.qpath("")}},
         "Encountered the following error when trying to write schema file:\n\nIs a directory: " + folder.path("") +
             "\n"},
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
        EXPECT_EQ(namesIn(folder.path("")), std::vector<std::string>{"kept.txt"}) << c.what << ": no lock left";
    }
}

// Without the table list neither the primary keys nor the many-to-many tables
// can be right: the verification says so, the run fails and nothing is imported.
TEST(Checks, ATableListThatCannotBeReadFailsTheRunLeavesTheFileAsItWasAndImportsNothing)
{
    SqliteDatabase sqlite(fixtureText("worked-example.sql"));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const std::string previous = fixtureText("worked-example.txt");
    TestFolder qjFolder;
    const QjInstallation qj(qjFolder);
    struct Case {
        const char* what;
        QStringList arguments;
        std::string input;
        std::string sqlState;   // empty: whatever the driver says
        std::string driverText; // empty: a text saying "too many connections"
    };
    std::vector<Case> cases = {{"the Oracle catalogue query on SQLite",
                                withOption(sqliteArguments(sqlite.dsn(), output), "--db-type", "Oracle"), "", "HY000",
                                "[SQLite]no such table: ALL_OBJECTS (1)"}};
    std::optional<PostgresDatabase> pg;
    if (PostgresServer::fromEnvironment()) {
        // The engine's connection gets in, the table list's own is refused.
        pg.emplace(dictionarySql({{{"1", "case"}}, {{"1", "case2site", "3", "site"}}, {"table_case"}, "sa"}));
        pg->limitConnections(1);
        cases.push_back({"a second connection refused by PostgreSQL",
                         postgresArguments(*pg, output),
                         pg->server().password + "\n",
                         {},
                         {}});
    }
    const std::string failed = "The schema extraction did not finish:\n\nThe table list could not be read, so "
                               "neither the primary keys nor the many-to-many tables can be written: ";
    const std::string tail = ")\n\nThe file was not changed.\nNot saved: " + output + "\n";
    for (const auto& c : cases) {
        writeFile(output, previous);
        const CliResult result = runExtract(
            c.arguments + QStringList{"--import", "--command-line", "%QJpath%/importer"}, c.input, qj.environment);
        EXPECT_EQ(result.exitCode, 1) << c.what;
        // "Error: <generic text>" from the verification, then the run's failure:
        // "<generic text> (<SQLSTATE>: <driver text>)".
        const std::string& err = result.err;
        ASSERT_EQ(err.rfind("Error: ", 0), 0u) << c.what << ": " << err;
        const std::string generic = err.substr(7, err.find('\n') - 7);
        const std::string run = err.substr(err.find('\n') + 1);
        const std::string head = failed + generic + " (";
        ASSERT_TRUE(run.starts_with(head) && run.ends_with(tail) && run.size() >= head.size() + 7 + tail.size())
            << c.what << ": " << err;
        const std::string sqlState = run.substr(head.size(), 5);
        EXPECT_EQ(run.substr(head.size() + 5, 2), ": ") << c.what << ": " << err;
        const std::string driverText = run.substr(head.size() + 7, run.size() - head.size() - 7 - tail.size());
        EXPECT_EQ(generic, sqlStateText(sqlState)) << c.what;
        if (!c.sqlState.empty()) {
            EXPECT_EQ(sqlState, c.sqlState) << c.what;
        }
        if (!c.driverText.empty()) {
            EXPECT_EQ(driverText, c.driverText) << c.what;
        } else {
            EXPECT_NE(driverText.find("too many connections"), std::string::npos) << c.what << ": " << driverText;
        }
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(readFile(output), previous) << c.what;
        EXPECT_EQ(namesIn(folder.path("")), std::vector<std::string>{"out.txt"}) << c.what;
        EXPECT_EQ(qj.recorded(), std::nullopt) << c.what;
    }
}

// A run refused before it reads still says first what the table list said,
// as its verification does; the table list is read alongside the dictionary.
TEST(Checks, ARunRefusedAtTheWriteTestSaysTheTableListsErrorFirst)
{
    SqliteDatabase sqlite(dictionarySql({{{"1", "case"}}, {{"1", "case2site", "3", "site"}}, {"table_case"}}));
    TestFolder folder;
    const std::string output = folder.path("missing-folder/out.txt");
    const CliResult result = runExtract(withOption(sqliteArguments(sqlite.dsn(), output), "--db-type", "Oracle"));
    EXPECT_EQ(result.exitCode, 1);
    const std::string firstLine = result.err.substr(0, result.err.find('\n'));
    EXPECT_TRUE(firstLine.starts_with("Error: ")) << result.err;
    EXPECT_NE(result.err.find("Encountered the following error when trying to write schema file:"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("The schema extraction did not finish"), std::string::npos) << result.err;
}

TEST(Extraction, TheWorkedExampleByteForByte)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    TestFolder folder;
    const std::string output = folder.path("worked example.txt");
    // The alias is upper-cased as the window does.
    const CliResult result = runExtract(sqliteArguments(db.dsn(), output, "salesDb"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, findingsLine(1)) << "no progress when standard error is no terminal";
    EXPECT_EQ(result.out, "Saved to: " + output + " (6 relationship statements, 4 primary-key statements)\n");
    EXPECT_EQ(readFile(output), fixtureText("worked-example.txt"));
}

TEST(Extraction, UserTablesAreIncludedUnlessLeftOut)
{
    SqliteDatabase db(dictionarySql(
        {{{"1", "case"}}, {{"1", "case_info", "0", "case"}}, {"table_case", "table_x_mine", "Table_X_Notes"}}));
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
    for (const auto& c :
         {Case{{}, userTables}, Case{{"--user-tables"}, userTables}, Case{{"--no-user-tables"}, caseOnly}}) {
        const CliResult result = runExtract(sqliteArguments(db.dsn(), output) + c.options, {});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(output), c.file) << c.options.join(' ').toStdString();
    }
}

} // namespace
