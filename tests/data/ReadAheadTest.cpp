// Rows read ahead by the recordset's own thread: the same values as row by
// row, failures after the rows before them, and no thread left behind when a
// result is let go part-way, stopped or run again.
#include "CData.h"
#include "DatabaseError.h"
#include "Module1.h"
#include "OdbcConnection.h"
#include "PostgresDatabase.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"
#include "StopCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int rows = 1500;

std::string repeated(const std::string& unit, std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += unit;
    return text;
}

// Longer than any bound cell: one SQLGetData piece, then several, of
// characters of one to four bytes.
const std::string longer = repeated("Grüße – ", 2000);
const std::string longest = repeated("Grüße – 東京 😀 x", 10000);

// The note of row i: Nulls, empty texts, short ones and long ones, the long
// ones often enough that batches end at their size as well as their rows.
std::optional<std::string> note(int i)
{
    if (i % 7 == 0)
        return std::nullopt;
    if (i % 20 == 0)
        return longest;
    if (i % 13 == 0)
        return longer;
    if (i % 11 == 0)
        return "";
    return "note " + std::to_string(i);
}

std::string itemTable()
{
    std::string sql = "CREATE TABLE item (id INTEGER, name VARCHAR(20), note TEXT);\nINSERT INTO item VALUES ";
    for (int i = 1; i <= rows; ++i) {
        const auto n = note(i);
        sql += (i > 1 ? ",\n(" : "(") + std::to_string(i) + ", 'name " + std::to_string(i) + "', " +
               (n ? "'" + *n + "'" : "NULL") + ")";
    }
    return sql + ";\n";
}

enum class Backend { Sqlite, Postgres };

class ReadAheadTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::Postgres) {
            RELVANTA_REQUIRE_POSTGRES();
            auto& db = database_.emplace<PostgresDatabase>(itemTable());
            user_ = db.server().user;
            password_ = db.server().password;
            Module1::SetConnectString(db.dsn());
        } else {
            auto& db = database_.emplace<SqliteDatabase>(itemTable());
            Module1::SetConnectString(db.dsn());
        }
        data_ = std::make_unique<CData>(user_, password_);
        ASSERT_TRUE(data_->isOpen()) << Module1::strConnectStatus;
    }

    // Reads rows from the current one on, `count` of them or to the end, and
    // checks each against the table: by field() and by text().
    static int readAndCheck(Recordset& rs, int count = rows)
    {
        int read = 0;
        for (; read < count && !rs.IsEOF(); ++read, rs.MoveNext()) {
            const int id = std::stoi(rs.field(0).value());
            const auto expected = note(id);
            const auto text = rs.text(2);
            EXPECT_EQ(text.has_value(), expected.has_value()) << "row " << id;
            if (text && expected) {
                EXPECT_TRUE(*text == *expected) << "row " << id << ": " << text->size() << " bytes";
            }
            EXPECT_EQ(rs.field(2), expected) << "row " << id;
            EXPECT_EQ(rs.text(1), "name " + std::to_string(id));
            EXPECT_EQ(rs.field("NAME"), rs.field(1));
        }
        return read;
    }

    std::variant<std::monostate, SqliteDatabase, PostgresDatabase> database_;
    std::string user_;
    std::string password_;
    std::unique_ptr<CData> data_;
};

TEST_P(ReadAheadTest, GivesTheSameRowsAsReadingRowByRow)
{
    const std::string query = "select id, name, note from item order by id";
    auto rowByRow = data_->Retrieve(query);
    EXPECT_EQ(readAndCheck(rowByRow), rows);
    auto ahead = data_->Retrieve(query);
    ahead.readAhead();
    EXPECT_EQ(ahead.fieldName(2), "note");
    EXPECT_EQ(readAndCheck(ahead), rows);
    EXPECT_TRUE(ahead.IsEOF());
    EXPECT_THROW(ahead.MoveNext(), DatabaseError);
    EXPECT_THROW(ahead.text(0), DatabaseError);
    EXPECT_FALSE(odbc::callsLeftRunning());
}

TEST_P(ReadAheadTest, MoveFirstReadsFromTheStartAgain)
{
    auto rs = data_->Retrieve("select id, name, note from item order by id");
    rs.readAhead();
    EXPECT_EQ(readAndCheck(rs, 700), 700); // into the third batch
    rs.MoveFirst();
    EXPECT_EQ(rs.field(0), "1");
    EXPECT_EQ(readAndCheck(rs), rows);
    rs.MoveFirst();
    EXPECT_EQ(readAndCheck(rs), rows);
    EXPECT_FALSE(odbc::callsLeftRunning());
}

TEST_P(ReadAheadTest, AResultLetGoPartWayLeavesNoThreadAndTheConnectionFree)
{
    for (const int read : {0, 1, 300, rows - 1}) {
        SCOPED_TRACE(read);
        {
            auto rs = data_->Retrieve("select id, name, note from item order by id");
            rs.readAhead();
            EXPECT_EQ(readAndCheck(rs, read), read);
        }
        EXPECT_FALSE(odbc::callsLeftRunning());
        EXPECT_EQ(data_->ExecuteSQL("select count(*) as n from item").field("n"), std::to_string(rows));
    }
}

TEST_P(ReadAheadTest, ALimitOfOneActiveStatementHoldsUntilTheEndIsRead)
{
    odbc::Connection::setActiveStatementLimit(1);
    struct Reset {
        ~Reset() { odbc::Connection::setActiveStatementLimit(0); }
    } reset;
    CData limited(user_, password_);
    ASSERT_TRUE(limited.isOpen());
    const auto secondStatementRuns = [&] {
        try {
            return limited.ExecuteSQL("select count(*) as n from item").field("n") == std::to_string(rows);
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.sqlState(), "HY000");
            return false;
        }
    };
    {
        auto rs = limited.Retrieve("select id, name, note from item order by id");
        rs.readAhead();
        EXPECT_FALSE(secondStatementRuns());
        EXPECT_EQ(readAndCheck(rs, rows - 1), rows - 1); // every batch fetched, the end not yet read
        EXPECT_FALSE(secondStatementRuns());
        rs.MoveNext();
        EXPECT_TRUE(rs.IsEOF());
        EXPECT_TRUE(secondStatementRuns());
        rs.MoveFirst();
        EXPECT_FALSE(secondStatementRuns());
    }
    EXPECT_TRUE(secondStatementRuns());
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadAheadTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& backend) {
                             return backend.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

// psqlODBC fetching through a cursor, a hundred rows a call: a row the
// server fails on (or waits on) is reached only by a later fetch.
class CursorFetch : public testing::Test {
protected:
    void SetUp() override
    {
        RELVANTA_REQUIRE_POSTGRES();
        db_ = std::make_unique<PostgresDatabase>();
        auto& ini = PrivateOdbcIni::instance();
        dsn_ = ini.uniqueName("RelvantaPgCursor");
        ini.addDataSource(dsn_, {{"Driver", "PostgreSQL ANSI"},
                                 {"Servername", db_->server().host},
                                 {"Port", db_->server().port},
                                 {"Database", db_->name()},
                                 {"UseDeclareFetch", "1"},
                                 {"Fetch", "100"}});
        Module1::SetConnectString(dsn_);
        data_ = std::make_unique<CData>(db_->server().user, db_->server().password);
        ASSERT_TRUE(data_->isOpen()) << Module1::strConnectStatus;
    }

    void TearDown() override
    {
        data_.reset();
        if (!dsn_.empty())
            PrivateOdbcIni::instance().removeDataSource(dsn_);
    }

    std::unique_ptr<PostgresDatabase> db_;
    std::string dsn_;
    std::unique_ptr<CData> data_;
};

// The rows before the failure come first, then MoveNext throws what reading
// row by row throws: the same SQLSTATE and message, the password masked.
TEST_F(CursorFetch, AFailureAtALaterFetchComesAfterTheRowsBeforeIt)
{
    struct Case {
        const char* what;
        std::string sql;
        const char* sqlState;
    };
    const Case cases[] = {
        {"division by zero", "select n, 1 / (n - 3000) from generate_series(1, 5000) n", "22012"},
        {"a value that echoes the password",
         "select n, cast(case when n = 3000 then '" + db_->server().password +
             "' else n::text end as integer) from generate_series(1, 5000) n",
         "22P02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        struct Outcome {
            int rows = 0;
            std::optional<DatabaseError> error;
        };
        const auto read = [&](bool ahead) {
            Outcome outcome;
            auto rs = data_->Retrieve(c.sql);
            if (ahead)
                rs.readAhead();
            try {
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    EXPECT_EQ(rs.text(0), std::to_string(outcome.rows + 1));
                    ++outcome.rows;
                }
            } catch (const DatabaseError& e) {
                outcome.error = e;
                EXPECT_TRUE(rs.IsEOF());
                EXPECT_THROW(rs.MoveNext(), DatabaseError);
            }
            return outcome;
        };
        const Outcome rowByRow = read(false);
        const Outcome ahead = read(true);
        ASSERT_TRUE(rowByRow.error && ahead.error);
        EXPECT_GT(rowByRow.rows, 256) << "the failure comes with the first fetch: the case proves nothing";
        EXPECT_EQ(ahead.rows, rowByRow.rows);
        EXPECT_EQ(ahead.error->sqlState(), c.sqlState);
        EXPECT_EQ(ahead.error->sqlState(), rowByRow.error->sqlState());
        EXPECT_STREQ(ahead.error->what(), rowByRow.error->what());
        EXPECT_EQ(std::string(ahead.error->what()).find(db_->server().password), std::string::npos)
            << ahead.error->what();
        EXPECT_FALSE(odbc::callsLeftRunning());
    }
}

// A fetch the server holds up: the caller's stop ends its wait for the
// batch at once, and letting the result go does not wait for the fetch.
// psqlODBC cancels only a statement being executed, not a cursor's FETCH
// within SQLFetch, so the fetch is left to end on its own, owning the
// statement and the cells it writes into; then the connection is free again.
TEST_F(CursorFetch, AFetchHeldUpIsLeftToEndOnItsOwn)
{
    constexpr int heldUpSeconds = 5; // well beyond the 2 s a stop may take
    auto rs = std::make_unique<Recordset>(data_->Retrieve("select n, pg_sleep(case when n = 450 then " +
                                                          std::to_string(heldUpSeconds) +
                                                          " else 0 end) from generate_series(1, 1000) n"));
    rs->readAhead();
    // Rows change hands a batch at a time: the one the held-up fetch is
    // filling comes only when it does.
    for (int n = 1; n < 200; ++n)
        rs->MoveNext();
    EXPECT_EQ(rs->text(0), "200");
    int asked = 0;
    {
        const odbc::StopCheck check([&] { return ++asked < 5; });
        const auto readOn = [&] {
            for (;;)
                rs->MoveNext();
        };
        EXPECT_THROW(readOn(), odbc::CallStopped);
    }
    EXPECT_EQ(asked, 5);
    EXPECT_TRUE(rs->IsEOF());
    rs.reset();
    EXPECT_TRUE(odbc::callsLeftRunning()) << "letting the result go waited for the fetch";
    for (int waited = 0; odbc::callsLeftRunning() && waited < 300; ++waited)
        std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(odbc::callsLeftRunning());
    EXPECT_EQ(data_->ExecuteSQL("select 41 + 1 as n").field("n"), "42");
}

} // namespace
