#include "ChangeSummary.h"
#include "CliHarness.h"
#include "DictionarySql.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

namespace {

std::string saved(const std::string& output, int relationships, int primaryKeys)
{
    const auto counted = [](int count, const std::string& what) {
        return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
    };
    return "Saved to: " + output + " (" + counted(relationships, "relationship statement") + ", " +
           counted(primaryKeys, "primary-key statement") + ")\n";
}

TEST(Changes, ADictionaryExtractedTwice)
{
    SqliteDatabase db(dictionarySql({{{"1", "case"}, {"2", "site"}, {"3", "tag"}},
                                     {{"1", "case2site", "3", "site"},
                                      {"1", "case2tag", "3", "tag"},
                                      {"1", "case2note", "3", "site", "0", "", "1", "case_lowid", "case_type"}},
                                     {"table_case", "table_site", "table_tag"}}));
    TestFolder folder;
    const std::string output = folder.path("out.txt");

    const CliResult first = runExtract(sqliteArguments(db.dsn(), output, "CLARIFY"));
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, saved(output, 3, 3)) << "no previous file, no changes";

    db.run("DELETE FROM adp_sch_rel_info WHERE rel_name = 'case2tag';"
           "INSERT INTO adp_sch_rel_info VALUES (1, 'case2user', 3, 'user', 0, 0, '', NULL, 0, NULL, NULL);"
           "UPDATE adp_sch_rel_info SET rel_phy_name = 'case_highid' WHERE rel_name = 'case2note';"
           "DROP TABLE table_tag;");
    const CliResult second = runExtract(sqliteArguments(db.dsn(), output, "CLARIFY"));
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err, findingsLine(1)) << "table_user is not in the catalogue";
    EXPECT_EQ(second.out, saved(output, 3, 2) + "Changes since the previous file:\n"
                                                "  relationship statements: 2 added, 2 removed\n"
                                                "    added    case2note\n"
                                                "    added    case2user\n"
                                                "    removed  case2note\n"
                                                "    removed  case2tag\n"
                                                "  primary-key statements: 0 added, 1 removed\n"
                                                "    removed  CLARIFY.sa.table_tag\n");

    // The file is the one a run without a previous file writes.
    const std::string fresh = folder.path("fresh.txt");
    ASSERT_EQ(runExtract(sqliteArguments(db.dsn(), fresh, "CLARIFY")).exitCode, 0);
    EXPECT_EQ(readFile(output), readFile(fresh));

    const CliResult unchanged = runExtract(sqliteArguments(db.dsn(), output, "CLARIFY"));
    EXPECT_EQ(unchanged.out, saved(output, 3, 2) + "Changes since the previous file:\n"
                                                   "  relationship statements: 0 added, 0 removed\n"
                                                   "  primary-key statements: 0 added, 0 removed\n");
}

TEST(Changes, APreviousFileOfOtherTextIsSaidOnceAndIgnored)
{
    SqliteDatabase db(dictionarySql({{{"1", "case"}}, {{"1", "case2site", "3", "site"}}, {"table_case"}}));
    TestFolder folder;
    const std::string output = folder.path("notes.txt");
    const std::string fresh = folder.path("fresh.txt");
    ASSERT_EQ(runExtract(sqliteArguments(db.dsn(), fresh)).exitCode, 0);

    for (const std::string& other : {std::string("Dear administrator,\r\nthe schema changed.\r\n"),
                                     std::string("CREATE REL unix\nCHI a\n\n"), std::string("CREATE PK \0x\r\n", 14)}) {
        writeFile(output, other);
        const CliResult result = runExtract(sqliteArguments(db.dsn(), output));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "The previous file is not an import file, so no changes are shown: " + output + "\n" +
                                  findingsLine(1));
        EXPECT_EQ(result.out, "Saved to: " + output + " (1 relationship statement, 1 primary-key statement)\n");
        EXPECT_EQ(readFile(output), readFile(fresh));
    }
}

TEST(Changes, TenNamesOfEachKindUnlessAllAreAskedFor)
{
    DictionaryRows rows{{{"1", "case"}}, {}, {"table_case"}};
    for (int i = 10; i < 22; ++i)
        rows.relations.push_back({"1", "case2site" + std::to_string(i), "3", "site"});
    SqliteDatabase db(dictionarySql(rows));
    TestFolder folder;
    const std::string output = folder.path("out.txt");

    std::string firstTen;
    std::string added;
    for (int i = 10; i < 22; ++i) {
        added += "    added    case2site" + std::to_string(i) + "\n";
        if (i == 19)
            firstTen = added;
    }
    const std::string header = saved(output, 12, 1) + "Changes since the previous file:\n"
                                                      "  relationship statements: 12 added, 0 removed\n";
    const std::string footer = "  primary-key statements: 1 added, 0 removed\n"
                               "    added    CLARIFY.sa.table_case\n";

    // An empty file is an import file without statements.
    writeFile(output, "");
    const CliResult some = runExtract(sqliteArguments(db.dsn(), output, "CLARIFY"));
    EXPECT_EQ(some.out, header + firstTen + "    ... 2 more added (--changes lists all)\n" + footer);

    writeFile(output, "");
    const CliResult all = runExtract(sqliteArguments(db.dsn(), output, "CLARIFY") << "--changes");
    EXPECT_EQ(all.out, header + added + footer);
}

TEST(Changes, ImportFilesAreComparedAsWholeStatements)
{
    const auto statements = indexImportFile("CREATE REL a\r\nCHI X.o.table_b\r\nPAR X.o.table_c\r\n(objid = a);\r\n\r\n"
                                            "CREATE PK X.o.table_b\r\n  COLS (objid);\r\n\r\n"
                                            "CREATE REL cut\r\nCHI X.o.tab");
    ASSERT_TRUE(statements);
    std::vector<std::pair<std::string, bool>> read;
    for (const auto& s : statements->statements())
        read.emplace_back(statements->name(s), s.primaryKey);
    EXPECT_EQ(read, (std::vector<std::pair<std::string, bool>>{{"a", false}, {"X.o.table_b", true}, {"cut", false}}));

    EXPECT_TRUE(indexImportFile(""));
    EXPECT_FALSE(indexImportFile("CREATE REL a\r\n\r\nsomething else\r\n\r\n"));
    EXPECT_FALSE(indexImportFile("CREATE REL a\r\nline\rwith a CR\r\n\r\n"));
    EXPECT_FALSE(indexImportFile("CREATE REL a\nwith a bare LF\r\n\r\n"));

    // A join that changed is a statement removed and one added; a statement
    // written twice counts twice.
    const auto before = indexImportFile("CREATE REL a\r\n(objid = x);\r\n\r\nCREATE PK t\r\n\r\n");
    const auto after = indexImportFile("CREATE REL a\r\n(objid = y);\r\n\r\nCREATE PK t\r\n\r\nCREATE PK t\r\n\r\n");
    const StatementChanges changes = compareImportFiles(*before, *after);
    EXPECT_EQ(changes.relationshipsAdded, std::vector<std::string>{"a"});
    EXPECT_EQ(changes.relationshipsRemoved, std::vector<std::string>{"a"});
    EXPECT_EQ(changes.primaryKeysAdded, std::vector<std::string>{"t"});
    EXPECT_TRUE(changes.primaryKeysRemoved.empty());
}

} // namespace
