/*
 * Compares whole import files with what a given dictionary must produce. The worked example is
 * checked byte for byte against a stored text, once without and once with a limit of one active
 * statement per connection. Two small dictionaries then cover relations that write nothing and
 * names with unusual bytes.
 */
#include "EngineHarness.h"
#include "FixtureText.h"
#include "OdbcConnection.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

namespace {

TEST(ImportFile, WorkedExampleByteForByte)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    ASSERT_TRUE(engine.messages.empty());
    // Every name is followed by a bar, the last one too.
    EXPECT_EQ(engine.order->strTableList(), "table_note|table_order|table_parcel|table_tag|");
    const std::string path = PrivateOdbcIni::instance().folder() + "/worked-example.txt";
    engine.extract(path, "SALESDB");
    EXPECT_EQ(readFile(path), fixtureText("worked-example.txt"));
    EXPECT_EQ(engine.order->relationshipStatements(), 6u);
    // One statement for each of the four tables listed above.
    EXPECT_EQ(engine.order->primaryKeyStatements(), 4u);
    // The extraction closes the slot itself; the caller does not have to.
    EXPECT_FALSE(engine.slot.isOpen());
}

TEST(ImportFile, OneActiveStatementPerConnectionIsEnough)
{
    // SQL Server's default result sets allow one active statement at a time.
    odbc::Connection::setActiveStatementLimit(1);
    // The limit is static and would reach later tests, so it is lifted on every way out, a failed
    // ASSERT included.
    struct Reset {
        ~Reset() { odbc::Connection::setActiveStatementLimit(0); }
    } reset;
    SqliteDatabase db(fixtureText("worked-example.sql"));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    ASSERT_TRUE(engine.messages.empty());
    const std::string path = PrivateOdbcIni::instance().folder() + "/one-statement.txt";
    engine.extract(path, "SALESDB");
    EXPECT_EQ(readFile(path), fixtureText("worked-example.txt"));
}

TEST(ImportFile, ASmallDictionaryIsWrittenAsAnyOther)
{
    // One table type whose one relation writes no statement (rel_type 0).
    const std::string file =
        extractFromSqlite({{{"1", "case"}}, {{"1", "case_info", "0", "case"}}, {"table_case", "table_x_mine"}});
    // Every listed table gets a primary key, also table_x_mine, which no relation mentions.
    EXPECT_EQ(linesOf(file), (std::vector<std::string>{"CREATE PK CLARIFY.sa.table_case", "  COLS (objid);", "",
                                                       "CREATE PK CLARIFY.sa.table_x_mine", "  COLS (objid);", ""}));
}

// The name's literal is in two pieces because a hex escape takes in all hex digits that follow:
// the d of "dit" would otherwise become part of \xE9. The table list is empty, so no primary key
// statements follow the relation.
TEST(ImportFile, NamesAndBytesAreWrittenAsStored)
{
    // Latin-1 bytes, a space and a period pass through untouched.
    const std::string odd = "cr\xE9"
                            "dit note.v2";
    const std::string file =
        extractFromSqlite({{{"1", "order"}}, {{"1", odd, "3", "site", "0", "x", "0"}}, {}}, "MIXED", "Dbo Owner");
    EXPECT_EQ(linesOf(file),
              (std::vector<std::string>{"CREATE REL " + odd, "CHI MIXED.Dbo Owner.table_order",
                                        "PAR MIXED.Dbo Owner.table_site", "(objid = " + odd + ");", ""}));
}

} // namespace
