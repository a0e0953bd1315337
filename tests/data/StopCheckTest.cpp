// A StopCheck gives up a call that waits on the database once it says stop:
// a statement is cancelled where the driver can end it, or left to end on
// its own; no call starts after the stop.
#include "CData.h"
#include "Module1.h"
#include "PostgresDatabase.h"
#include "SilentServer.h"
#include "SqliteDatabase.h"
#include "StopCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const table = "CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (1);";

struct Locked {
    const char* name;
    bool postgres;
    const char* lock;          // what the other connection runs to hold the table
    bool cancelledByTheDriver; // SQLCancel ends the wait (PostgreSQL); else it is left to it (SQLite)
};

void PrintTo(const Locked& c, std::ostream* out)
{
    *out << c.name;
}

class StopCheckTest : public ::testing::TestWithParam<Locked> { };

TEST_P(StopCheckTest, AStatementWaitingOnALockIsGivenUpAtTheStop)
{
    const Locked& c = GetParam();
    if (c.postgres)
        RELVANTA_REQUIRE_POSTGRES();
    std::unique_ptr<PostgresDatabase> postgres;
    std::unique_ptr<SqliteDatabase> sqlite;
    std::string user;
    std::string password;
    if (c.postgres) {
        postgres = std::make_unique<PostgresDatabase>(table);
        Module1::SetConnectString(postgres->dsn());
        user = postgres->server().user;
        password = postgres->server().password;
    } else {
        sqlite = std::make_unique<SqliteDatabase>(table, 100000); // the driver waits 100 s
        Module1::SetConnectString(sqlite->dsn());
    }
    CData waiting(user, password);
    CData holder(user, password);
    ASSERT_TRUE(waiting.isOpen());
    holder.ExecuteSQL(c.lock);

    int asked = 0;
    const auto start = Clock::now();
    {
        // Stops after some tens of milliseconds of waiting.
        const odbc::StopCheck check([&] { return ++asked < 5; });
        EXPECT_THROW(waiting.Retrieve("SELECT id FROM t"), odbc::CallStopped);
    }
    const auto took = Clock::now() - start;
    EXPECT_EQ(asked, 5);
    EXPECT_LT(took, 20s);
    if (c.cancelledByTheDriver) {
        // Cancelled, not left to its wait: the server waits for nothing.
        const auto waits = holder.RetrieveGetRows(lockWaitsQuery("t"));
        ASSERT_TRUE(waits);
        EXPECT_EQ((*waits)(0, 0), "0");
        // The connection is free again for the next statement.
        holder.ExecuteSQL("COMMIT");
        EXPECT_EQ(waiting.Retrieve("SELECT id FROM t").field(0), "1");
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, StopCheckTest,
                         ::testing::Values(Locked{"Postgres", true, "BEGIN; LOCK TABLE t IN ACCESS EXCLUSIVE MODE",
                                                  true},
                                           Locked{"Sqlite", false, "BEGIN EXCLUSIVE", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(StopCheck, NoCallStartsAfterTheStop)
{
    RELVANTA_REQUIRE_POSTGRES();
    const auto server = *PostgresServer::fromEnvironment();
    const SilentServer silent(100s);
    SqliteDatabase db(table);
    Module1::SetConnectString(db.dsn());
    CData open("", "");
    ASSERT_TRUE(open.isOpen());

    const odbc::StopCheck check([] { return false; });
    EXPECT_THROW(open.Retrieve("SELECT id FROM t"), odbc::CallStopped);
    Module1::SetConnectString(silent.dataSource(server.database));
    const CData login(server.user, server.password);
    EXPECT_TRUE(login.connectStopped());
    EXPECT_FALSE(login.isOpen());
    EXPECT_EQ(Module1::strConnectStatus, CData::failureText);
    EXPECT_EQ(silent.clients(), 0);
}

} // namespace
