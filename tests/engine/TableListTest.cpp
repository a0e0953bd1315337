/*
 * Checks which tables the engine lists when it connects, and which of them get a primary key
 * statement. The list is filled while the Engine is constructed, so most tests never call extract
 * and look straight at engine.order and the recorded messages. The database type chooses the
 * catalogue query, which lets SQLite stand in for MS SQL and PostgreSQL for Oracle. A query that
 * does not suit the database is then an easy way to make the listing fail.
 */
#include "DictionarySql.h"
#include "EngineHarness.h"
#include "PostgresDatabase.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

TEST(TableList, SqlitePlayingMsSql)
{
    SqliteDatabase db(dictionarySql({{}, {}, {"table_case", "table_x_mytable", "table_x_sched_qvr", "contact"}}));
    Engine engine(db.dsn(), "", "", "MS SQL", "dbo");
    EXPECT_TRUE(engine.messages.empty());
    EXPECT_EQ(engine.order->colTables(), (Names{"table_case", "table_x_mytable"}));
    // Each name is followed by a bar, the last one too.
    EXPECT_EQ(engine.order->strTableList(), "table_case|table_x_mytable|");
    EXPECT_EQ(engine.order->strOwner(), "dbo");
}

TEST(TableList, PostgresPlayingOracleListsOwnerSaOnly)
{
    RELVANTA_REQUIRE_POSTGRES();
    // Besides the names to filter, a table in a second schema has a fitting name but the wrong
    // owner, so it shows that the owner is part of the query.
    PostgresDatabase db(
        dictionarySql({{}, {}, {"table_case", "table_x_mine", "table_x_sched_qvr", "tables1", "contact"}, "sa"}) +
        "CREATE SCHEMA other; CREATE TABLE other.table_elsewhere (objid INTEGER);");
    Engine engine(db.dsn(), db.server().user, db.server().password, "Oracle", "sa");
    // The streamed text is evaluated only when the expectation fails, that is when there is a
    // message, so front() is not called on an empty list.
    EXPECT_TRUE(engine.messages.empty()) << engine.messages.front().prompt;
    // In the C collation S (0x53) sorts before the underscore (0x5F), which puts TABLES1 ahead of
    // TABLE_CASE.
    EXPECT_EQ(engine.order->colTables(), (Names{"TABLES1", "TABLE_CASE", "TABLE_X_MINE"})); // C collation
    EXPECT_EQ(engine.order->strOwner(), "sa");
}

TEST(TableList, FailuresShowOneGenericErrorAndLeaveTheListEmpty)
{
    SqliteDatabase sqlite(dictionarySql({{}, {}, {"table_case"}}));
    struct Case {
        const char* what;
        std::string dsn;
        std::string dbType;
        std::string uid;
        std::string pwd;
    };
    std::vector<Case> cases = {
        {"Oracle query on MS SQL", sqlite.dsn(), "Oracle", "", ""},
        {"no database type", sqlite.dsn(), "", "", ""},
        {"a type in the wrong case", sqlite.dsn(), "ms sql", "", ""},
        {"unknown data source", "NoSuchDataSource", "MS SQL", "", ""},
    };
    // Declared outside the if so that the database lives until the loop below has used its data
    // source name.
    std::optional<PostgresDatabase> pg;
    if (const auto server = PostgresServer::fromEnvironment()) {
        pg.emplace(dictionarySql({{}, {}, {"table_case"}, "sa"}));
        cases.push_back({"MS SQL query on Oracle", pg->dsn(), "MS SQL", server->user, server->password});
        cases.push_back({"wrong password", pg->dsn(), "Oracle", server->user, "not-" + server->password});
    }
    for (const auto& c : cases) {
        // The type comes second in Case but fourth here, after the user and the password.
        Engine engine(c.dsn, c.uid, c.pwd, c.dbType, "sa");
        // An assertion that ends the test, since the lines below index the first message.
        ASSERT_EQ(engine.messages.size(), 1u) << c.what;
        EXPECT_EQ(engine.messages[0].title, "Error:") << c.what;
        EXPECT_FALSE(engine.messages[0].prompt.empty()) << c.what;
        // Searching for an empty password would find it at position 0 and fail, so just the cases
        // with a real one check that the message does not give it away.
        if (!c.pwd.empty()) {
            EXPECT_EQ(engine.messages[0].prompt.find(c.pwd), std::string::npos);
        }
        EXPECT_TRUE(engine.order->colTables().empty()) << c.what;
        EXPECT_EQ(engine.order->strTableList(), "") << c.what;
    }
}

TEST(TableList, PrimaryKeysLeaveOutXTablesUnlessAsked)
{
    // The relation has rel_type 0 and writes nothing; the X tables come in two spellings to show
    // that they are recognised whatever their case.
    SqliteDatabase db(dictionarySql({{{"1", "case"}},
                                     {{"1", "case_info", "0", "case"}},
                                     {"table_case", "table_x_mytable", "Table_X_Notes", "TABLE_A"}}));
    for (const bool userTables : {false, true}) {
        Engine engine(db.dsn(), "", "", "MS SQL", "sa");
        const std::string path = PrivateOdbcIni::instance().folder() + "/pks.txt";
        engine.extract(path, "CLARIFY", userTables);
        Names tables;
        for (const auto& line : linesOf(readFile(path)))
            if (line.rfind("CREATE PK ", 0) == 0)
                tables.push_back(line.substr(std::string("CREATE PK CLARIFY.sa.").size()));
        // The catalogue's order (SQLite sorts names case-sensitively).
        const Names expected = userTables ? Names{"TABLE_A", "Table_X_Notes", "table_case", "table_x_mytable"}
                                          : Names{"TABLE_A", "table_case"};
        EXPECT_EQ(tables, expected) << "user tables " << userTables;
    }
}

} // namespace
