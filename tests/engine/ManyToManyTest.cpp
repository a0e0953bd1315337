/*
 * Checks how the link table of a many-to-many relation is named and how its two statements are
 * written. The name joins both ends with their spec ids, and comes in two forms that differ in
 * which end stands first. Candidate A, with the end of the relation being written first, is taken
 * if the table list holds it, otherwise candidate B. The tests read the choice from the CHI lines
 * of the extracted file.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// The many-to-many table that the pair order2tag / tag2order is written with.
std::string mtmTable(const DictionaryRows& rows)
{
    const auto lines = linesOf(extractFromSqlite(rows));
    return lines.size() > 1 && lines[1].rfind("CHI CLARIFY.sa.", 0) == 0 ? lines[1].substr(15) : "<none>";
}

const std::vector<NameMapRow> orderAndTag = {{"10", "order"}, {"13", "tag"}};
const std::vector<RelationRow> pair = {{"10", "order2tag", "5", "tag", "7", "tag2order"},
                                       {"13", "tag2order", "5", "order", "3", "order2tag"}};

// The search ignores letter case and accepts a match inside a longer name: mtm_order7_tag33_old
// contains mtm_order7_tag3. Candidate B is the fallback and need not be listed.
TEST(ManyToMany, CandidateAWhenTheTableListHoldsIt)
{
    struct Case {
        const char* what;
        std::vector<std::string> tables;
        std::string expected;
    };
    const Case cases[] = {
        {"not listed: candidate B", {"table_order", "table_tag"}, "mtm_tag3_order7"},
        {"listed with the prefix", {"table_mtm_order7_tag3"}, "mtm_order7_tag3"},
        {"listed in upper case with a prefix", {"TABLE_MTM_ORDER7_TAG3"}, "mtm_order7_tag3"},
        {"part of a longer listed name", {"table_mtm_order7_tag33_old"}, "mtm_order7_tag3"},
        {"empty table list: candidate B", {}, "mtm_tag3_order7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mtmTable({orderAndTag, pair, c.tables}), c.expected) << c.what;
}

TEST(ManyToMany, ThePairIsWrittenOnceFromTheFirstListedSide)
{
    // The name map lists tag first, so its relation leads although `pair` starts with order2tag.
    // Seen from tag, candidate B is mtm_order7_tag3. Both statements come out together, and the
    // row of order2tag adds no second pair.
    const auto lines = linesOf(extractFromSqlite({{{"13", "tag"}, {"10", "order"}}, pair, {}}));
    EXPECT_EQ(lines, (Lines{"CREATE REL tag2order", "CHI CLARIFY.sa.mtm_order7_tag3", "PAR CLARIFY.sa.table_tag",
                            "(objid = tag2order);", "", "CREATE REL order2tag", "CHI CLARIFY.sa.mtm_order7_tag3",
                            "PAR CLARIFY.sa.table_order", "(objid = order2tag);", ""}));
}

TEST(ManyToMany, TheLaterOfTwoRelationsNamedLikeTheInverseGivesTheSpecId)
{
    auto relations = pair;
    // A second tag2order with spec id 9 replaces the 3 of the first, although type id 20 is not in
    // the name map.
    relations.push_back({"20", "tag2order", "0", "order", "9", "x"});
    EXPECT_EQ(mtmTable({orderAndTag, relations, {}}), "mtm_tag9_order7");
}

TEST(ManyToMany, NoRelationBearsTheInverseName)
{
    // The inverse relation's spec_rel_id is the empty text for that row, not the one an
    // earlier many-to-many row found.
    const auto lines = linesOf(extractFromSqlite({{{"10", "order"}, {"13", "tag"}, {"14", "zone"}},
                                                  {{"10", "order2tag", "5", "tag", "7", "tag2order"},
                                                   {"13", "tag2order", "5", "order", "3", "order2tag"},
                                                   {"14", "zone2tag", "5", "tag", "2", "missing"}},
                                                  {}}));
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[11], "CHI CLARIFY.sa.mtm_tag_zone2");
    EXPECT_EQ(lines[15], "CREATE REL missing");
}

TEST(ManyToMany, ATableRelatedToItself)
{
    const auto lines = linesOf(extractFromSqlite(
        {{{"30", "part"}},
         {{"30", "part2sub", "5", "part", "1", "sub2part"}, {"30", "sub2part", "5", "part", "2", "part2sub"}},
         {}}));
    // With both ends called part, only the spec ids tell them apart. Written from part2sub with id
    // 1, candidate B puts the inverse's 2 first, and both statements use that one name.
    EXPECT_EQ(lines, (Lines{"CREATE REL part2sub", "CHI CLARIFY.sa.mtm_part2_part1", "PAR CLARIFY.sa.table_part",
                            "(objid = part2sub);", "", "CREATE REL sub2part", "CHI CLARIFY.sa.mtm_part2_part1",
                            "PAR CLARIFY.sa.table_part", "(objid = sub2part);", ""}));
}

} // namespace
