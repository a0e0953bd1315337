#include "DatabaseError.h"
#include "EngineHarness.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(RecordLoading, AnyValueColumnsTakeNullAsEmptyAndNumbersAsText)
{
    SqliteDatabase db(dictionarySql(
        {{{"1", "case", "anything"}}, {{"1", "r", "0", "site", "0", "i", "0", std::nullopt, "42", "9", "42"}}, {}}));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    engine.extract(PrivateOdbcIni::instance().folder() + "/any.txt", "A");
    EXPECT_EQ(engine.order->rel_phy_name(), "");
    EXPECT_EQ(engine.order->focus_fldname(), "42");
    EXPECT_EQ(engine.order->comments(), "42");
    EXPECT_EQ(engine.order->gen_rel_id(), 9);
    EXPECT_EQ(engine.order->name_type_name(), "case");
}

TEST(RecordLoading, AFailingColumnStopsTheRowAndTheRunBeforeTheFileOpens)
{
    struct Case {
        const char* what;
        std::vector<RelationRow> relations;
        std::vector<NameMapRow> nameMap;
    };
    const Case cases[] = {
        {"Null rel_name", {{"1", "first", "3", "site", "0", "i1"}, {"2", std::nullopt, "3", "case"}}, {{"1", "a"}}},
        {"Null type_id", {{"1", "first", "3", "site", "0", "i1"}, {std::nullopt, "x", "3", "case"}}, {{"1", "a"}}},
        {"text in an integer column",
         {{"1", "first", "3", "site", "0", "i1"}, {"2", "x", "three", "case"}},
         {{"1", "a"}}},
        {"Null name in the name map", {{"1", "first", "3", "site", "0", "i1"}}, {{"1", std::nullopt}}},
    };
    for (const auto& c : cases) {
        SqliteDatabase db(dictionarySql({c.nameMap, c.relations, {"table_a"}}));
        Engine engine(db.dsn(), "", "", "MS SQL", "sa");
        const std::string path = PrivateOdbcIni::instance().folder() + "/kept.txt";
        std::ofstream(path, std::ios::binary) << "previous content";
        EXPECT_THROW(engine.extract(path, "A"), DatabaseError) << c.what;
        EXPECT_EQ(readFile(path), "previous content") << c.what;
        EXPECT_FALSE(engine.slot.isOpen()) << c.what;
    }
}

TEST(RecordLoading, ALineBreakInATextThatIsNotKeptIsNoFailure)
{
    // The comments, and the inverse name of a relation to a parent, never
    // reach a statement.
    SqliteDatabase db(dictionarySql({{{"1", "case"}}, {{"1", "case2site", "3", "site", "0", "site2case"}}, {}}) +
                      "UPDATE adp_sch_rel_info SET comments = 'a' || char(13) || char(10) || 'b', "
                      "inv_rel_name = 'site2' || char(10) || 'case';");
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    const std::string path = PrivateOdbcIni::instance().folder() + "/" + db.dsn() + ".txt";
    engine.extract(path, "A");
    EXPECT_EQ(engine.order->comments(), "a\r\nb");
    EXPECT_EQ(readFile(path), "CREATE REL case2site\r\nCHI A.sa.table_case\r\nPAR A.sa.table_site\r\n"
                              "(objid = case2site);\r\n\r\n");
}

TEST(RecordLoading, TheCommentsAreKeptByRelationNameOnlyWhenAsked)
{
    RelationRow commented{"1", "case2site", "3", "site", "0", "site2case"};
    commented.comments = "The site of a case";
    RelationRow again{"2", "case2site", "3", "site", "0", "site2case"};
    again.comments = "a second row of the name";
    RelationRow empty{"1", "case2queue", "3", "queue", "0", "queue2case"};
    empty.comments = "";
    SqliteDatabase db(dictionarySql({{{"1", "case"}, {"2", "other"}},
                                     {commented, again, empty, {"1", "case2owner", "3", "owner", "0", "owner2case"}},
                                     {}}));
    for (const bool kept : {false, true}) {
        Engine engine(db.dsn(), "", "", "MS SQL", "sa");
        engine.order->setCommentsKept(kept);
        engine.extract(PrivateOdbcIni::instance().folder() + "/" + db.dsn() + ".txt", "A");
        const RelationComments expected =
            kept ? RelationComments{{"case2site", "The site of a case"}} : RelationComments{};
        EXPECT_EQ(engine.order->relationComments(), expected) << kept;
    }
}

TEST(RecordLoading, LaterPropertiesKeepThePreviousRow)
{
    SqliteDatabase db(dictionarySql(
        {{{"1", "a"}}, {{"1", "first", "3", "site", "0", "i1"}, {"2", std::nullopt, "1", "case", "5", "i2"}}, {}}));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    EXPECT_THROW(engine.extract(PrivateOdbcIni::instance().folder() + "/x.txt", "A"), DatabaseError);
    EXPECT_EQ(engine.order->type_id(), 2);
    EXPECT_EQ(engine.order->rel_name(), "first");
    EXPECT_EQ(engine.order->rel_type(), 3);
    EXPECT_EQ(engine.order->inv_rel_name(), "i1");
}

} // namespace
