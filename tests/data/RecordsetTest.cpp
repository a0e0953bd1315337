/*
 * Runs the same checks on query results against SQLite and PostgreSQL: column lookup, NULL and
 * long values, rewinding, results open side by side, the active statement limit, whole-table reads
 * and rejected SQL. For each test, the fixture builds a fresh three-row table in the chosen
 * backend, sets the global connect string to it and opens a CData on it. The tests then pull
 * recordsets from that connection, or from a second one when the statement limit is under test.
 */
#include "CData.h"
#include "DatabaseError.h"
#include "Module1.h"
#include "OdbcConnection.h"
#include "PostgresDatabase.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

// Over 10,000 bytes of characters of one to four bytes, across several pieces.
const std::string longText = [] {
    std::string text;
    // Whole units of 25 UTF-8 bytes are appended, so the text reaches 10,000 after 400 rounds and
    // does not end inside a character.
    while (text.size() < 10000)
        text += "Grüße – 東京 😀 x";
    return text;
}();

// Row 1 has an empty note, row 2 a NULL one and row 3 the long one, so a test that reads notes in
// id order meets all three. It uses longText, which therefore has to be defined above it.
const std::string schema = "CREATE TABLE item (id INTEGER, name VARCHAR(20), note TEXT);\n"
                           "INSERT INTO item VALUES (1, 'alpha', '');\n"
                           "INSERT INTO item VALUES (2, 'beta', NULL);\n"
                           "INSERT INTO item VALUES (3, 'gamma', '" +
                           longText + "');\n";

enum class Backend { Sqlite, Postgres };

class RecordsetTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::Postgres) {
            RELVANTA_REQUIRE_POSTGRES();
            auto& db = database_.emplace<PostgresDatabase>(schema);
            // The connect string has to be set before CData is constructed, since the constructor
            // is given only the user and password.
            Module1::SetConnectString(db.dsn());
            data_ = std::make_unique<CData>(db.server().user, db.server().password);
        } else {
            auto& db = database_.emplace<SqliteDatabase>(schema);
            Module1::SetConnectString(db.dsn());
            data_ = std::make_unique<CData>("", "");
        }
        ASSERT_TRUE(data_->isOpen()) << Module1::strConnectStatus;
    }

    // Reads from the current row and leaves the recordset at its end, so a caller must call
    // MoveFirst before reading it again. Column 1 must not be NULL, or value() throws.
    std::vector<std::string> names(Recordset& rs)
    {
        std::vector<std::string> result;
        for (; !rs.IsEOF(); rs.MoveNext())
            result.push_back(rs.field(1).value());
        return result;
    }

    // Declared before data_ so that it is destroyed after it: the connection closes while its
    // database still exists.
    std::variant<std::monostate, SqliteDatabase, PostgresDatabase> database_;
    std::unique_ptr<CData> data_;
};

TEST_P(RecordsetTest, ReadsByPositionAndByNameIgnoringCase)
{
    auto rs = data_->Retrieve("select id, name, note from item order by id");
    ASSERT_EQ(rs.fieldCount(), 3);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.field(0), "1");
    EXPECT_EQ(rs.field("NAME"), "alpha");
    EXPECT_EQ(rs.field("Name"), rs.field(1));
    EXPECT_THROW(rs.field("missing"), DatabaseError);
    // Positions count from zero, so 3 is one past the last of the three columns.
    EXPECT_THROW(rs.field(3), DatabaseError);
}

TEST_P(RecordsetTest, KeepsNullApartFromEmptyAndReadsLongTextsWhole)
{
    auto rs = data_->Retrieve("select note from item order by id");
    EXPECT_EQ(rs.field(0), std::optional<std::string>(""));
    rs.MoveNext();
    EXPECT_EQ(rs.field(0), std::nullopt);
    rs.MoveNext();
    EXPECT_EQ(rs.field(0), longText);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_THROW(rs.MoveNext(), DatabaseError);
}

TEST_P(RecordsetTest, MoveFirstAfterTheEndGivesTheSameRows)
{
    auto rs = data_->Retrieve("select id, name from item order by id");
    const auto first = names(rs);
    rs.MoveFirst();
    EXPECT_EQ(names(rs), first);
    EXPECT_EQ(first, (std::vector<std::string>{"alpha", "beta", "gamma"}));
}

TEST_P(RecordsetTest, RecordsetsOfOneConnectionStayIndependent)
{
    // The two results run in opposite directions: a goes alpha, beta, gamma while b goes gamma,
    // beta. A shared cursor would show up as a wrong name after either one moves.
    auto a = data_->Retrieve("select id, name from item order by id");
    auto b = data_->Retrieve("select id, name from item order by id desc");
    a.MoveNext();
    EXPECT_EQ(b.field(1), "gamma");
    b.MoveNext();
    EXPECT_EQ(a.field(1), "beta");
    EXPECT_EQ(b.field(1), "beta");
    auto count = data_->ExecuteSQL("select count(*) as lngCount from item");
    EXPECT_EQ(count.field("lngCount"), "3");
    a.MoveNext();
    EXPECT_EQ(a.field(1), "gamma");
}

TEST_P(RecordsetTest, ALimitOfOneActiveStatementIsKept)
{
    odbc::Connection::setActiveStatementLimit(1);
    // The limit outlives this test unless it is put back, so a destructor does it, even when an
    // assertion returns early or an exception escapes.
    struct Reset {
        ~Reset() { odbc::Connection::setActiveStatementLimit(0); }
    } reset;
    CData limited(GetParam() == Backend::Postgres ? PostgresServer::fromEnvironment()->user : "",
                  GetParam() == Backend::Postgres ? PostgresServer::fromEnvironment()->password : "");
    ASSERT_TRUE(limited.isOpen());
    {
        auto first = limited.Retrieve("select id from item");
        try {
            limited.ExecuteSQL("select count(*) from item");
            ADD_FAILURE() << "a second statement ran beside unread rows";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.sqlState(), "HY000");
        }
        // Reaching the end is what frees the one allowed statement; the recordset itself still
        // exists when the next count runs.
        while (!first.IsEOF())
            first.MoveNext();
        EXPECT_EQ(limited.ExecuteSQL("select count(*) as n from item").field("n"), "3");
        // Rewinding runs the query again with its rows unread. The count after the block succeeds
        // because leaving the block destroys this recordset.
        first.MoveFirst();
        EXPECT_FALSE(first.IsEOF());
    }
    EXPECT_EQ(limited.ExecuteSQL("select count(*) as n from item").field("n"), "3");
}

TEST_P(RecordsetTest, RetrieveGetRowsIsColumnThenRowOrNothing)
{
    // A query without rows gives no table at all, rather than one with zero rows.
    EXPECT_FALSE(data_->RetrieveGetRows("select id, name, note from item where id > 99").has_value());
    const auto table = data_->RetrieveGetRows("select id, name, note from item where id < 3 order by id");
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->columnCount(), 3u);
    EXPECT_EQ(table->rowCount(), 2u);
    // Column comes first: (0, 1) is the id of the second row, and (2, 1) below is that row's NULL
    // note.
    EXPECT_EQ((*table)(0, 1), "2");
    EXPECT_EQ((*table)(1, 0), "alpha");
    EXPECT_EQ((*table)(2, 1), std::nullopt);
}

TEST_P(RecordsetTest, RejectedSqlCarriesStateAndMessage)
{
    for (const std::string sql : {"select * from no_such_table", ""}) {
        try {
            data_->Retrieve(sql);
            ADD_FAILURE() << "'" << sql << "' succeeded";
        } catch (const DatabaseError& e) {
            // Only the five-character length of an SQLSTATE is checked, which leaves each backend
            // free to report its own code.
            EXPECT_EQ(e.sqlState().size(), 5u) << e.what();
            EXPECT_STRNE(e.what(), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordsetTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& backend) {
                             return backend.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
