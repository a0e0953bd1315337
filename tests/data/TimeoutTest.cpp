/*
 * Checks the login and query time limits that odbc::Connection::setTimeouts sets for the whole
 * process. They are put to a server that never answers, a table another session has locked, the
 * attribute the driver reports and an SQLite database. The limits are shared state, so each test
 * sets them before it opens the connection under test and restores them through ResetTimeouts.
 * Elapsed times are compared with `hang`, far above the 3 s limits, so a slow machine does not
 * fail a test.
 */
#include "CData.h"
#include "DatabaseError.h"
#include "Module1.h"
#include "OdbcConnection.h"
#include "PostgresDatabase.h"
#include "PrivateOdbcIni.h"
#include "SilentServer.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for any time limit of these tests, short of a hang.
constexpr auto hang = 20s;

// Restores the limits when the test's scope ends, also when an ASSERT returns early. Without it a
// 3 s limit would carry over into later tests of the same process, and the expected default of 30
// s would no longer hold.
struct ResetTimeouts {
    ~ResetTimeouts() { odbc::Connection::setTimeouts(odbc::Connection::defaultLoginTimeout, std::nullopt); }
};

TEST(Timeouts, LoginToAServerThatNeverAnswersStopsAtTheLimit)
{
    RELVANTA_REQUIRE_POSTGRES();
    const auto server = *PostgresServer::fromEnvironment();
    // 40 s, twice the bound checked below, so a login that merely waits out the silence cannot
    // pass as one stopped by its limit.
    const SilentServer silent(2 * hang);
    const std::string dsn = silent.dataSource(server.database);
    ResetTimeouts reset;
    odbc::Connection::setTimeouts(3s, std::nullopt);

    Module1::SetConnectString(dsn);
    const auto start = Clock::now();
    CData data(server.user, server.password);
    const auto elapsed = Clock::now() - start;
    EXPECT_LT(elapsed, hang);
    EXPECT_FALSE(data.isOpen());
    EXPECT_EQ(Module1::strConnectStatus, CData::failureText);
    ASSERT_TRUE(data.connectError().has_value());
    // psqlODBC: 08001, "connection to server at ..., port ... failed: timeout expired".
    EXPECT_EQ(data.connectError()->sqlState(), "08001");
    EXPECT_NE(std::string(data.connectError()->what()).find("timeout"), std::string::npos)
        << data.connectError()->what();
}

TEST(Timeouts, AQueryWaitingForALockStopsAtTheLimit)
{
    RELVANTA_REQUIRE_POSTGRES();
    PostgresDatabase db("CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (1);");
    Module1::SetConnectString(db.dsn());
    auto holder = std::make_unique<CData>(db.server().user, db.server().password);
    ASSERT_TRUE(holder->isOpen());
    // PostgreSQL refuses LOCK TABLE outside a transaction block and keeps the lock until the
    // transaction ends, so BEGIN comes first and no COMMIT follows.
    holder->ExecuteSQL("BEGIN");
    holder->ExecuteSQL("LOCK TABLE t IN ACCESS EXCLUSIVE MODE");

    ResetTimeouts reset;
    // Set after the holder has its lock and before the waiter connects, so the waiter is opened
    // with the 3 s limit in force.
    odbc::Connection::setTimeouts(odbc::Connection::defaultLoginTimeout, 3s);
    CData waiter(db.server().user, db.server().password);
    ASSERT_TRUE(waiter.isOpen());
    // Should the query limit not work, the server's own ends the wait.
    waiter.ExecuteSQL("SET lock_timeout = '" + std::to_string(2 * hang.count()) + "s'");
    const auto start = Clock::now();
    try {
        waiter.Retrieve("select count(*) from t");
        ADD_FAILURE() << "the query ran beside an exclusive lock";
    } catch (const DatabaseError& e) {
        // psqlODBC: 57014, "canceling statement due to statement timeout".
        EXPECT_EQ(e.sqlState(), "57014") << e.what();
        EXPECT_NE(std::string(e.what()).find("timeout"), std::string::npos) << e.what();
    }
    EXPECT_LT(Clock::now() - start, hang);

    holder.reset(); // the lock goes with its session
    // The stopped statement must leave its connection usable: the same waiter now counts the one
    // row inserted at the start.
    EXPECT_EQ(waiter.ExecuteSQL("select count(*) as n from t").field("n"), "1");
}

TEST(Timeouts, EveryConnectionHasALoginLimit)
{
    RELVANTA_REQUIRE_POSTGRES();
    const auto server = *PostgresServer::fromEnvironment();
    ResetTimeouts reset;
    struct Case {
        std::optional<std::chrono::seconds> set;
        SQLUINTEGER driverHas;
    };
    // The order matters, since nothing is reset between cases: the first sets no limit and expects
    // the default of 30 s, which it would not find after the 5 s case. A limit of 0 must reach the
    // driver as 0, which in ODBC means waiting without limit.
    const Case cases[] = {{std::nullopt, 30}, {5s, 5}, {0s, 0}};
    for (const auto& c : cases) {
        if (c.set)
            odbc::Connection::setTimeouts(*c.set, std::nullopt);
        odbc::Connection connection;
        connection.connect(server.dsn, server.user, server.password);
        // A start value that no case expects, so a call that succeeds without writing an answer
        // cannot pass.
        SQLUINTEGER seconds = 12345;
        ASSERT_EQ(SQLGetConnectAttr(connection.handle(), SQL_ATTR_LOGIN_TIMEOUT, &seconds, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(seconds, c.driverHas);
    }
}

TEST(Timeouts, DriversThatIgnoreTimeLimitsStillConnect)
{
    ResetTimeouts reset;
    odbc::Connection::setTimeouts(3s, 3s);
    SqliteDatabase db("CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (7);");
    Module1::SetConnectString(db.dsn());
    CData data("", "");
    ASSERT_TRUE(data.isOpen()) << (data.connectError() ? data.connectError()->what() : "");
    EXPECT_EQ(data.ExecuteSQL("select id from t").field("id"), "7");
}

} // namespace
