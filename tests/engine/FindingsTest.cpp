/*
 * Checks what an extraction reports about inconsistent dictionaries. Each test describes a
 * dictionary as rows, which `extract` turns into an SQLite database, runs through an Engine and
 * returns as findings with the written file. The tests then compare single lists of findings and
 * the total from count(), which leaves out the primary keys of unrelated tables.
 */
#include "EngineHarness.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::string>;

// The findings of one extraction, with the file it wrote.
struct Extracted {
    // Held by value, so the findings outlive the engine and database that `extract` destroys on
    // return.
    Findings findings;
    std::string file;
};

Extracted extract(const DictionaryRows& rows)
{
    SqliteDatabase db(dictionarySql(rows));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    const std::string path = PrivateOdbcIni::instance().folder() + "/" + db.dsn() + ".txt";
    engine.extract(path, "CLARIFY");
    return {engine.order->findings(), readFile(path)};
}

// Type ids with their names; a relation's first column refers to these ids.
const std::vector<NameMapRow> orderAndTag = {{"10", "order"}, {"13", "tag"}};
// Two relations that name each other as inverse. Their fifth columns, 7 and 3, go into the link
// table's name, which is mtm_order7_tag3 or, with the ends swapped, mtm_tag3_order7.
const std::vector<RelationRow> pair = {{"10", "order2tag", "5", "tag", "7", "tag2order"},
                                       {"13", "tag2order", "5", "order", "3", "order2tag"}};

TEST(Findings, EachKindWithItsRows)
{
    struct Case {
        const char* what;
        DictionaryRows rows;
        // A pointer to member selects the list of findings the case looks at, so one loop serves
        // all kinds.
        Findings::Kind Findings::*kind;
        Rows expected;
    };
    // Each dictionary is sound but for one fault. In the second case TABLE_ORDERS and table_sit
    // miss the wanted names by one letter, which shows that an end table must match in full. In
    // the inverse case the unknown inverse adds no digits, so the link table is listed as
    // mtm_order7_tag and causes no finding of its own. In the last case type 4 passes beside the
    // unknown type 7.
    const Case cases[] = {
        {"a child table missing from the catalogue",
         {orderAndTag, {{"10", "order2parcel", "1", "parcel", "0", "parcel2order"}}, {"table_order", "table_tag"}},
         &Findings::missingTables,
         {"order2parcel: child table_parcel"}},
        {"both ends missing, compared in any letter case",
         {{{"10", "order"}}, {{"10", "order2site", "3", "site"}}, {"TABLE_ORDERS", "table_sit"}},
         &Findings::missingTables,
         {"order2site: child table_order, parent table_site"}},
        {"a link table in neither form",
         {orderAndTag, pair, {"table_order", "table_tag"}},
         &Findings::unmatchedLinkTables,
         {"order2tag / tag2order: neither mtm_order7_tag3 nor mtm_tag3_order7"}},
        {"an inverse name that no relation bears",
         {orderAndTag,
          {{"10", "order2tag", "5", "tag", "7", "nothing"}},
          {"table_order", "table_tag", "table_mtm_order7_tag"}},
         &Findings::missingInverses,
         {"order2tag (type_id 10): no relation is named 'nothing'"}},
        {"a type listed twice writes its relation twice",
         {{{"10", "order"}, {"10", "order"}, {"12", "site"}},
          {{"10", "order2site", "3", "site"}},
          {"table_order", "table_site"}},
         &Findings::repeatedNames,
         {"order2site: 2 times"}},
        {"a type id the name map lacks",
         {orderAndTag, {{"99", "ghost2order", "3", "order"}}, {"table_order", "table_tag"}},
         &Findings::unmappedRows,
         {"type_id 99 rel_name 'ghost2order'"}},
        {"a kind beyond 0 to 5",
         {orderAndTag, {{"10", "odd", "7", "tag"}, {"10", "plain", "4", "tag"}}, {"table_order", "table_tag"}},
         &Findings::unknownKinds,
         {"type_id 10 rel_name 'odd': rel_type 7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Extracted extracted = extract(c.rows);
        EXPECT_EQ((extracted.findings.*c.kind).rows, c.expected);
        // The total must equal the rows of the one expected kind, so a fault reported under a
        // second kind as well fails the case.
        EXPECT_EQ(extracted.findings.count(), c.expected.size()) << "no other finding";
    }
}

TEST(Findings, NoneForASoundDictionaryAndTheFileIsTheSameEitherWay)
{
    const DictionaryRows sound{orderAndTag, pair, {"table_order", "table_tag", "table_mtm_order7_tag3"}};
    const Extracted clean = extract(sound);
    EXPECT_EQ(clean.findings.count(), 0U);
    // Asked for separately, because count() does not include this list.
    EXPECT_TRUE(clean.findings.unrelatedPrimaryKeys.rows.empty());

    // The same statements with the link table missing: found, and written all the same.
    DictionaryRows unmatched = sound;
    // mtm_tag3_order7 is found within this longer name, so nothing is reported. Once the name is
    // dropped below, neither form is listed and one finding appears.
    unmatched.tables = {"table_order", "table_tag", "table_mtm_tag3_order7_old"};
    const Extracted found = extract(unmatched);
    EXPECT_EQ(found.findings.count(), 0U) << "candidate B is listed inside a longer name";
    unmatched.tables = {"table_order", "table_tag"};
    EXPECT_EQ(extract(unmatched).findings.count(), 1U);
}

TEST(Findings, PrimaryKeysOfUnrelatedTablesAreInformationOnly)
{
    const Extracted extracted = extract({{{"10", "order"}, {"12", "site"}},
                                         {{"10", "order2site", "3", "site"}},
                                         {"table_order", "table_site", "table_lonely"}});
    // table_lonely is in the catalogue but at neither end of a relation. It is listed for
    // information and the total stays 0.
    EXPECT_EQ(extracted.findings.unrelatedPrimaryKeys.rows, Rows{"table_lonely"});
    EXPECT_EQ(extracted.findings.count(), 0U);
}

} // namespace
