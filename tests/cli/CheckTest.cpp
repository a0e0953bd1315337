/*
 * Runs the extractor with --check, with --strict and with neither, on dictionaries with and
 * without findings. The exit code, the two output streams and the state of the output folder
 * together show which mode reports what and which one writes. Tests that need a previous file
 * create it first, by an ordinary run or by hand, and look at it again after the run in question.
 */
#include "CliHarness.h"
#include "DictionarySql.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A dictionary with one finding: a relation row whose type_id the name map lacks.
const DictionaryRows withFinding{{{"10", "order"}, {"12", "site"}},
                                 {{"10", "order2site", "3", "site"}, {"99", "ghost2order", "3", "order"}},
                                 {"table_order", "table_site"}};
// withFinding without its ghost2order row, so nothing is left to report.
const DictionaryRows sound{
    {{"10", "order"}, {"12", "site"}}, {{"10", "order2site", "3", "site"}}, {"table_order", "table_site"}};

const std::string findingsLine = "1 finding in the dictionary: relvanta-extract --check lists them\n";

TEST(Check, ListsTheFindingsAndTheChangesAndTouchesNothing)
{
    SqliteDatabase db(dictionarySql(withFinding));
    TestFolder folder;
    const std::string output = folder.path("clfy2qvr.txt");
    ASSERT_EQ(runExtract(sqliteArguments(db.dsn(), output)).exitCode, 0);
    const std::string before = readFile(output);
    // A rewrite with the same bytes would pass the comparison of contents; the modification time
    // shows it.
    const auto modified = fs::last_write_time(output);

    const CliResult checked = runExtract(sqliteArguments(db.dsn(), output) << "--check");
    EXPECT_EQ(checked.exitCode, 5);
    // ghost2order counts as a finding and not as a statement: two relation rows give 1
    // relationship statement, and two tables give 2 primary-key statements.
    EXPECT_EQ(checked.out, "Checked: 1 relationship statement, 2 primary-key statements; nothing was written.\n"
                           "Findings in the dictionary: 1\n"
                           "  Relation rows whose type_id is not in adp_tbl_name_map: 1\n"
                           "    type_id 99 rel_name 'ghost2order'\n"
                           "Changes since the previous file:\n"
                           "  relationship statements: 0 added, 0 removed\n"
                           "  primary-key statements: 0 added, 0 removed\n");
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(readFile(output), before);
    EXPECT_EQ(fs::last_write_time(output), modified);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path("")), fs::directory_iterator()), 1)
        << "no temporary or lock left";
}

// A saved run counts the findings without listing them: every kind counts
// as --check lists it.
TEST(Check, AnOrdinaryRunCountsEveryKindAsTheCheckLists)
{
    // Among the faults: gone is in neither the name map nor the catalogue, two rows share the name
    // twice, and type_id 99 has no name.
    const DictionaryRows everyKind{{{"10", "order"}, {"12", "site"}},
                                   {{"10", "order2gone", "3", "gone"},
                                    {"10", "o2s", "5", "site", "1", "nobody"},
                                    {"10", "twice", "3", "site"},
                                    {"12", "twice", "3", "order"},
                                    {"99", "ghost2order", "3", "order"},
                                    {"12", "odd", "7", "order"}},
                                   {"table_order", "table_site"}};
    SqliteDatabase db(dictionarySql(everyKind));
    TestFolder folder;
    const std::string output = folder.path("clfy2qvr.txt");
    const CliResult checked = runExtract(sqliteArguments(db.dsn(), output) << "--check");
    EXPECT_EQ(checked.exitCode, 5);
    const std::string total = "Findings in the dictionary: ";
    ASSERT_NE(checked.out.find(total), std::string::npos) << checked.out;
    // Takes the digits between the label and the end of its line. With the label at p, its 28
    // characters and a newline at p + 29, the length is 29 - 28 = 1, one digit.
    const std::string count =
        checked.out.substr(checked.out.find(total) + total.size(),
                           checked.out.find('\n', checked.out.find(total)) - checked.out.find(total) - total.size());
    // A floor, so that the equality below cannot hold for a dictionary that reported next to
    // nothing.
    EXPECT_GE(std::stoi(count), 6) << checked.out;

    const CliResult saved = runExtract(sqliteArguments(db.dsn(), output));
    EXPECT_EQ(saved.exitCode, 0);
    EXPECT_EQ(saved.err, count + " findings in the dictionary: relvanta-extract --check lists them\n");
}

TEST(Check, WithoutFindingsItEndsWith0AndWithoutAFileItWritesNone)
{
    SqliteDatabase db(dictionarySql(sound));
    TestFolder folder;
    const std::string output = folder.path("absent.txt");
    const CliResult checked = runExtract(sqliteArguments(db.dsn(), output) << "--check");
    EXPECT_EQ(checked.exitCode, 0);
    // No section on changes, because there is no previous file to compare with.
    EXPECT_EQ(checked.out, "Checked: 1 relationship statement, 2 primary-key statements; nothing was written.\n"
                           "No findings in the dictionary.\n");
    EXPECT_FALSE(fs::exists(output));

    const CliResult saved = runExtract(sqliteArguments(db.dsn(), output));
    EXPECT_EQ(saved.exitCode, 0);
    EXPECT_EQ(saved.err, "") << "no findings line";
}

TEST(Check, AnOrdinaryRunSaysHowManyAndStrictFailsBeforeTheFileIsReplaced)
{
    SqliteDatabase db(dictionarySql(withFinding));
    TestFolder folder;
    const std::string output = folder.path("clfy2qvr.txt");

    const CliResult ordinary = runExtract(sqliteArguments(db.dsn(), output));
    EXPECT_EQ(ordinary.exitCode, 0);
    EXPECT_EQ(ordinary.err, findingsLine);
    const std::string saved = readFile(output);
    EXPECT_NE(saved.find("CREATE REL order2site"), std::string::npos);

    // No extraction of this dictionary gives this text, so a replaced file would show.
    writeFile(output, "last night's file\r\n");
    // The same finding that left the ordinary run at 0 now ends the run with 5, before the output
    // is touched.
    const CliResult strict = runExtract(sqliteArguments(db.dsn(), output) << "--strict");
    EXPECT_EQ(strict.exitCode, 5);
    EXPECT_NE(strict.err.find("1 finding in the dictionary"), std::string::npos) << strict.err;
    EXPECT_EQ(readFile(output), "last night's file\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path("")), fs::directory_iterator()), 1)
        << "no temporary or lock left";
}

} // namespace
