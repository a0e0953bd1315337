// Texts that would split or cut a statement of the import file (CR, LF,
// NUL), from each place a text comes from, and dictionaries that are empty.
#include "CData.h"
#include "CliHarness.h"
#include "DictionarySql.h"
#include "FolderContents.h"
#include "Module1.h"
#include "PostgresDatabase.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

const std::string previous = "CREATE PK LAST.sa.table_case\r\n  COLS (objid);\r\n\r\n";
const std::string injected = "\r\n\r\nCREATE PK INJ.inj.table_injected\r\n  COLS (objid);";
const std::string injectedShown = "\\r\\n\\r\\nCREATE PK INJ.inj.table_injected\\r\\n  COLS (objid);";
const std::string lineBreak = "holds a line break, which would split";
const std::string nulByte = "holds a NUL byte, which would cut";
// Served as a NUL by the driver of driverReturningNul().
const std::string nul = "\x01";

// A dictionary that writes one relationship statement, with its tables and
// `more` beside them in the catalogue.
DictionaryRows sound(std::vector<std::string> more = {}, std::string schema = {})
{
    DictionaryRows rows{
        {{"1", "case"}, {"2", "site"}}, {{"1", "case2site", "3", "site"}}, {"table_case", "table_site"}};
    rows.tables.insert(rows.tables.end(), more.begin(), more.end());
    rows.schema = std::move(schema);
    return rows;
}

std::string quoted(const std::string& name)
{
    return '"' + name + '"';
}

// Runs statements through the SQLite driver itself: the sqlite3 shell that
// makes the fixtures drops the CR of every CR LF it reads.
void runThroughDriver(const SqliteDatabase& db, const std::vector<std::string>& statements)
{
    Module1::SetConnectString(db.dsn());
    CData data("", "");
    ASSERT_TRUE(data.isOpen()) << Module1::strConnectStatus;
    for (const auto& statement : statements)
        data.ExecuteSQL(statement);
}

struct Hostile {
    const char* what;
    std::string text;  // as stored, byte 1 for a NUL
    std::string shown; // as the message shows it
    std::string why;
    bool nulFromDriver = false;
};

// The hostile texts, each beginning with `head`.
std::vector<Hostile> hostileTexts(const std::string& head)
{
    const std::string longTail(9899, 'x');
    return {
        {"CR", head + "\ra", head + "\\ra", lineBreak},
        {"LF", head + "\na", head + "\\na", lineBreak},
        {"CR LF and a whole statement", head + injected, head + injectedShown, lineBreak},
        {"a NUL in a short text", head + nul + "a", head + "\\0a", nulByte, true},
        {"a NUL at byte 100 of a 10,000-byte text", head + std::string(100 - head.size(), 'y') + nul + longTail,
         head + std::string(100 - head.size(), 'y') + "\\0" + longTail, nulByte, true},
    };
}

TEST(UnfitTexts, ACatalogueNameThatWouldSplitOrCutAStatementFailsTheRunAndSaysWhich)
{
    for (const auto& c : hostileTexts("table_evil")) {
        SCOPED_TRACE(c.what);
        SqliteDatabase db(dictionarySql(sound()));
        runThroughDriver(db, {"CREATE TABLE " + quoted(c.text) + " (objid INTEGER)"});
        TestFolder folder;
        const std::string output = folder.path("out.txt");
        writeFile(output, previous);
        const CliResult result = runExtract(sqliteArguments(db.dsn(), output), {},
                                            c.nulFromDriver ? driverReturningNul() : QProcessEnvironment());
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err,
                  extractionFailure(
                      "table list, name '" + c.shown + "': " + c.why + " its statement in the import file", output));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readFile(output), previous);
        EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"});
    }
}

// The table list is read while the dictionary is: a name of it that cannot
// be written still fails the run ahead of a dictionary text that cannot.
TEST(UnfitTexts, ACatalogueNameFailsTheRunAheadOfADictionaryText)
{
    DictionaryRows rows = sound();
    rows.nameMap.push_back({"3", "no\nte"});
    SqliteDatabase db(dictionarySql(rows));
    runThroughDriver(db, {"CREATE TABLE " + quoted("table_evil\r") + " (objid INTEGER)"});
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    writeFile(output, previous);
    const CliResult result = runExtract(sqliteArguments(db.dsn(), output));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              extractionFailure("table list, name 'table_evil\\r': " + lineBreak + " its statement in the import file",
                                output));
    EXPECT_EQ(readFile(output), previous);
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"});
}

TEST(UnfitTexts, AnOwnerOrAliasThatWouldSplitTheStatementsIsRefusedAtTheChecks)
{
    SqliteDatabase db(dictionarySql(sound()));
    struct Case {
        const char* what;
        const char* option;
        std::string value;
        std::string message;
    };
    const Case cases[] = {
        {"CR in the owner", "--owner", "sa\rX", "The table owner " + lineBreak},
        {"LF in the owner", "--owner", "sa\nX", "The table owner " + lineBreak},
        {"CR LF and a statement in the owner", "--owner", "sa" + injected, "The table owner " + lineBreak},
        {"CR in the alias", "--alias", "SALESDB\rX", "The DB alias " + lineBreak},
        {"LF in the alias", "--alias", "SALESDB\nX", "The DB alias " + lineBreak},
        {"CR LF and a statement in the alias", "--alias", "SALESDB" + injected, "The DB alias " + lineBreak},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder folder;
        const std::string output = folder.path("out.txt");
        writeFile(output, previous);
        const CliResult result =
            runExtract(withOption(sqliteArguments(db.dsn(), output), c.option, QString::fromStdString(c.value)));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.message + " every statement in the import file.\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readFile(output), previous);
        EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"});
    }
}

TEST(UnfitTexts, ACheckListsThemAsFindingsAndWritesNothing)
{
    DictionaryRows rows = sound();
    rows.nameMap.push_back({"3", "no" + nul + "te"});
    SqliteDatabase db(dictionarySql(rows));
    runThroughDriver(db, {"CREATE TABLE " + quoted("table_evil" + injected) + " (objid INTEGER)",
                          "INSERT INTO adp_sch_rel_info VALUES (1, 'case2note" + injected +
                              "', 3, 'note', 0, 0, '', NULL, 0, NULL, NULL)"});
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    writeFile(output, previous);
    const CliResult result = runExtract(sqliteArguments(db.dsn(), output) << "--check", {}, driverReturningNul());
    EXPECT_EQ(result.exitCode, 5);
    const std::string its = " its statement in the import file\n";
    EXPECT_EQ(result.out.rfind("Checked: 1 relationship statement, 2 primary-key statements; nothing was written.\n"
                               "Findings in the dictionary: 3\n"
                               "  Texts holding a line break or a NUL byte, which an extraction refuses: 3\n"
                               "    table list, name 'table_evil" +
                                   injectedShown + "': " + lineBreak + its +
                                   "    adp_tbl_name_map, row type_id 3: type_name " + nulByte + its +
                                   "    adp_sch_rel_info, row type_id 1 rel_name 'case2note" + injectedShown +
                                   "': rel_name " + lineBreak + its,
                               0),
              0u)
        << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(output), previous);
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"});
}

TEST(UnfitTexts, AnEmptyDictionaryTableOrTableListFailsTheRun)
{
    struct Case {
        const char* what;
        DictionaryRows rows;
        std::string reason;
    };
    const Case cases[] = {
        {"no name-map rows",
         {{}, {{"1", "case2site", "3", "site"}}, {"table_case"}},
         "The dictionary table adp_tbl_name_map returned no rows"},
        {"no relation rows",
         {{{"1", "case"}}, {}, {"table_case"}},
         "The dictionary table adp_sch_rel_info returned no rows"},
        {"no tables",
         {{{"1", "case"}}, {{"1", "case2site", "3", "site"}}, {}},
         "The table list is empty: the login may lack the right to read the catalogue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SqliteDatabase db(dictionarySql(c.rows));
        TestFolder folder;
        const std::string output = folder.path("out.txt");
        writeFile(output, previous);
        for (const bool check : {false, true}) {
            const CliResult result =
                runExtract(sqliteArguments(db.dsn(), output) + (check ? QStringList{"--check"} : QStringList{}));
            EXPECT_EQ(result.exitCode, 1) << "check " << check;
            // A check writes no file in any case.
            EXPECT_EQ(result.err, extractionFailure(c.reason, output, !check)) << "check " << check;
            EXPECT_EQ(result.out, "") << "check " << check;
            EXPECT_EQ(readFile(output), previous);
            EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"});
        }
    }
}

// PostgreSQL playing Oracle: a table whose name holds a line break, and a
// login that sees no table of the owner.
TEST(UnfitTexts, APostgresCatalogueThatCannotBeWrittenFailsTheRun)
{
    RELVANTA_REQUIRE_POSTGRES();
    struct Case {
        const char* what;
        DictionaryRows rows;
        std::string reason;
    };
    const Case cases[] = {
        // The catalogue lists the name upper-cased, as Oracle's does.
        {"a line break in a name", sound({quoted("table_evil" + injected)}, "sa"),
         "table list, name 'TABLE_EVIL\\r\\n\\r\\nCREATE PK INJ.INJ.TABLE_INJECTED\\r\\n  COLS (OBJID);': " +
             lineBreak + " its statement in the import file"},
        // The tables are in another schema than the one the query lists.
        {"no table of the owner", sound({}, "other"),
         "The table list is empty: the login may lack the right to read the catalogue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PostgresDatabase db(dictionarySql(c.rows));
        TestFolder folder;
        const std::string output = folder.path("out.txt");
        writeFile(output, previous);
        const CliResult result = runExtract(postgresArguments(db, output), db.server().password + "\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, extractionFailure(c.reason, output));
        EXPECT_EQ(readFile(output), previous);
    }
}

} // namespace
