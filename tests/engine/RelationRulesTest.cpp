/*
 * Pins down which CREATE REL statements a dictionary yields, and in what order. Each test
 * describes name-map and relation rows, runs a real extraction over SQLite and compares the lines
 * of the file with lines built by simple and focus. Those two helpers hold the statement layout,
 * so the cases state just tables and columns. The name map drives the output: its types are taken
 * in turn, each with its own relations, and a many-to-many pair is written where its first side is
 * met. A small table covers the single rules; a large dictionary covers the same order when the
 * work is split.
 */
#include "EngineHarness.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// The ids matter in the focus cases, where 10 or 20 appears in the expected text and shows which
// type's id was written.
const std::vector<NameMapRow> twoTypes = {{"10", "case"}, {"20", "site"}};

// Gives the lines of a plain join. The last, empty one stands for the blank line that ends a
// statement, so results can be joined end to end and still match the file.
Lines simple(const std::string& rel, const std::string& child, const std::string& parent, const std::string& column)
{
    return {"CREATE REL " + rel, "CHI CLARIFY.sa." + child, "PAR CLARIFY.sa." + parent, "(objid = " + column + ");",
            ""};
}

// Gives the lines of a focus join, which spreads its condition over two lines: the pointer column
// first, then the type id compared with the type column. It is one line longer than simple's
// result.
Lines focus(const std::string& rel, const std::string& child, const std::string& parent, const std::string& pointer,
            const std::string& typeId, const std::string& typeColumn)
{
    return {"CREATE REL " + rel,         "CHI CLARIFY.sa." + child,          "PAR CLARIFY.sa." + parent,
            "(objid = " + pointer + ",", typeId + " = " + typeColumn + ");", ""};
}

// Grows the list in place. The large test calls it more than 20,000 times, where operator+ would
// copy the whole list at every call.
void append(Lines& to, const Lines& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Takes the left side by value, so the callers' lists stay unchanged and a chain of additions
// reads in file order.
Lines operator+(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One row of the rule table: what goes into the dictionary and the exact lines that must come out.
// An empty expected list means that no statement may be written.
struct RuleCase {
    const char* what;
    std::vector<NameMapRow> nameMap;
    std::vector<RelationRow> relations;
    Lines expected;
};

TEST(RelationRules, EachRuleWritesWhatItShould)
{
    // A relation row reads type id, name, rel_type, target, spec id, inverse name, flags, pointer
    // column, type column; columns left off the end take defaults. The lowest flag bit makes a
    // focus relation, so 1 and 3 do and 2 does not. A many-to-many table is named from the other
    // side first: c2s with spec id 4 on case and its inverse s2c with 8 on site give
    // mtm_site8_case4. Both statements of the pair come out at the first side, so the second side
    // adds nothing.
    const RuleCase cases[] = {
        {"rel_type 0, 2, 4, 6 write nothing, focus bit or not",
         twoTypes,
         {{"10", "a", "0", "site"},
          {"10", "b", "2", "site", "0", "x", "1"},
          {"10", "c", "4", "site"},
          {"10", "d", "6", "site", "0", "x", "1", "p", "t"}},
         {}},
        {"1 simple: child the target, join on the inverse name",
         twoTypes,
         {{"10", "case2site", "1", "site", "0", "site2case"}},
         simple("case2site", "table_site", "table_case", "site2case")},
        {"1 focus: the parent's type id",
         twoTypes,
         {{"10", "case2site", "1", "site", "0", "site2case", "1", "ptr", "tcol"}},
         focus("case2site", "table_site", "table_case", "ptr", "10", "tcol")},
        {"3 simple: child the current table, join on the relation's own name",
         twoTypes,
         {{"20", "site2case", "3", "case", "0", "case2site"}},
         simple("site2case", "table_site", "table_case", "site2case")},
        {"3 focus: the type id line carries the child's type",
         twoTypes,
         {{"20", "site2case", "3", "case", "0", "case2site", "3", "ptr", "tcol"}},
         focus("site2case", "table_site", "table_case", "ptr", "20", "tcol")},
        {"other flag bits do not make a focus relation",
         twoTypes,
         {{"20", "s", "3", "case", "0", "i", "2", "ptr", "tcol"}},
         simple("s", "table_site", "table_case", "s")},
        {"5 with the focus bit is still many-to-many",
         twoTypes,
         {{"10", "c2s", "5", "site", "4", "s2c", "1", "ptr", "tcol"}, {"20", "s2c", "5", "case", "8", "c2s"}},
         simple("c2s", "mtm_site8_case4", "table_case", "c2s") + simple("s2c", "mtm_site8_case4", "table_site", "s2c")},
        {"a type id in no name-map row is never written",
         twoTypes,
         {{"99", "lost", "3", "case"}, {"10", "kept", "3", "site"}},
         simple("kept", "table_case", "table_site", "kept")},
        {"a type without relations writes nothing and the next type still follows",
         {{"10", "case"}, {"15", "empty"}, {"20", "site"}},
         {{"20", "s", "3", "case"}},
         simple("s", "table_site", "table_case", "s")},
        {"a type id listed twice writes its statements twice, its many-to-many pairs once",
         {{"10", "case"}, {"10", "case"}, {"20", "site"}},
         {{"10", "c", "3", "site"}, {"10", "m", "5", "site", "1", "mi"}, {"20", "mi", "5", "case", "2", "m"}},
         simple("c", "table_case", "table_site", "c") + simple("m", "mtm_site2_case1", "table_case", "m") +
             simple("mi", "mtm_site2_case1", "table_site", "mi") + simple("c", "table_case", "table_site", "c")},
        {"an empty inv_rel_name gives an empty join column",
         twoTypes,
         {{"10", "c", "1", "site", "0", ""}},
         simple("c", "table_site", "table_case", "")},
        {"a Null rel_phy_name in a focus relation gives an empty pointer column",
         twoTypes,
         {{"20", "s", "3", "case", "0", "i", "1", std::nullopt, "tcol"}},
         focus("s", "table_site", "table_case", "", "20", "tcol")},
        {"statements follow the name map's order, then the relation query's",
         {{"20", "site"}, {"10", "case"}},
         {{"10", "c1", "3", "site"}, {"20", "s1", "3", "case"}, {"10", "c2", "3", "site"}, {"20", "s2", "3", "case"}},
         simple("s1", "table_site", "table_case", "s1") + simple("s2", "table_site", "table_case", "s2") +
             simple("c1", "table_case", "table_site", "c1") + simple("c2", "table_case", "table_site", "c2")},
    };
    // The list of tables is empty, so no CREATE PK lines mix with the relations.
    for (const auto& c : cases)
        EXPECT_EQ(linesOf(extractFromSqlite({c.nameMap, c.relations, {}})), c.expected) << c.what;
}

// type_id kept as text: the query's order is the text's ("10" before "9"),
// not the numbers', and each type still gets its own relations, in the
// query's order.
TEST(RelationRules, TypeIdsTheQuerySortsAsTextStillFindTheirRelations)
{
    std::string sql = dictionarySql(
        {{{"9", "case"}, {"10", "site"}},
         {{"9", "c1", "3", "site"}, {"10", "s1", "3", "case"}, {"9", "c2", "3", "site"}, {"10", "s2", "3", "case"}},
         {}});
    const std::string column = "adp_sch_rel_info (type_id INTEGER";
    // The test edits the generated SQL by its exact text. If that text changes, this stops with a
    // clear failure, where replace would throw out_of_range on npos.
    ASSERT_NE(sql.find(column), std::string::npos);
    sql.replace(sql.find(column), column.size(), "adp_sch_rel_info (type_id TEXT");
    SqliteDatabase db(sql);
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    const std::string path = PrivateOdbcIni::instance().folder() + "/" + db.dsn() + ".txt";
    engine.extract(path, "CLARIFY");
    // The query hands over type 10's relations before type 9's, yet c1 and c2 come first because
    // the name map lists 9 first. Looking up a type's relations by assuming ascending numbers
    // would lose one of the groups.
    EXPECT_EQ(linesOf(readFile(path)),
              simple("c1", "table_case", "table_site", "c1") + simple("c2", "table_case", "table_site", "c2") +
                  simple("s1", "table_site", "table_case", "s1") + simple("s2", "table_site", "table_case", "s2"));
}

// Large enough that runs of table types are written ahead on other threads:
// the file still follows the name map, and a many-to-many pair whose two
// sides fall into different runs is written once, from the first side.
TEST(RelationRules, ADictionaryWrittenInRunsFollowsTheNameMap)
{
    // These give 20,000 plain relations and 40 many-to-many rows, the latter forming 20 pairs.
    const int types = 40;
    const int perType = 500;
    DictionaryRows rows;
    Lines expected;
    const auto name = [](int t) { return "kind" + std::to_string(t); };
    for (int t = 0; t < types; ++t)
        rows.nameMap.push_back({std::to_string(t + 1), name(t)});
    // site is the target of the plain relations and has none of its own; it stands last and must
    // add no lines.
    rows.nameMap.push_back({"999", "site"});
    for (int t = 0; t < types; ++t) {
        const std::string id = std::to_string(t + 1);
        for (int k = 0; k < perType; ++k) {
            const std::string rel = name(t) + "2site_" + std::to_string(k);
            rows.relations.push_back({id, rel, "3", "site"});
            append(expected, simple(rel, "table_" + name(t), "table_site", rel));
        }
        // Pairs between a type and the one 20 further down the name map.
        const int other = t < 20 ? t + 20 : t - 20;
        // Both sides of a pair work out the same number, that of the lower type, so their names
        // match crosswise. For t = 0 the row is m0 with inverse mi0; for t = 20 it is mi0 with
        // inverse m0.
        const std::string pair = std::to_string(t < 20 ? t : other);
        const std::string own = t < 20 ? "m" + pair : "mi" + pair;
        const std::string inverse = t < 20 ? "mi" + pair : "m" + pair;
        // First sides get odd ids and second sides the even id just above: types 0 and 20 get 1
        // and 2, types 19 and 39 get 39 and 40. No two rows share an id.
        const int specRelId = t < 20 ? 2 * t + 1 : 2 * other + 2;
        rows.relations.push_back({id, own, "5", name(other), std::to_string(specRelId), inverse});
        // Both statements are expected at the lower type, after its 500 plain ones; the upper type
        // expects none for the pair. With t = 0 the table is mtm_kind202_kind01: kind20 with id 2,
        // then kind0 with id 1.
        if (t < 20) {
            const std::string table =
                "mtm_" + name(other) + std::to_string(specRelId + 1) + "_" + name(t) + std::to_string(specRelId);
            append(expected, simple(own, table, "table_" + name(t), own));
            append(expected, simple(inverse, table, "table_" + name(other), inverse));
        }
    }
    EXPECT_EQ(linesOf(extractFromSqlite(rows)), expected);
}

TEST(RelationRules, NegativeTypeIdsAreWrittenWithTheirSign)
{
    // The target case is not in the name map here, and the statement still names table_case: the
    // parent comes from the relation's own target text, not from a lookup.
    EXPECT_EQ(linesOf(extractFromSqlite({{{"-5", "neg"}}, {{"-5", "n", "3", "case", "0", "", "1", "p", "t"}}, {}})),
              focus("n", "table_neg", "table_case", "p", "-5", "t"));
}

} // namespace
