// A StopCheck gives up a call that waits on the database once it says stop:
// a statement is cancelled where the driver can end it, or left to end on
// its own; no call starts after the stop. Work alongside its starter is given
// up with it.
#include "Alongside.h"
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

// A database whose table t another connection locks.
class StopCheckTest : public ::testing::TestWithParam<Locked> {
protected:
    void SetUp() override
    {
        const Locked& c = GetParam();
        if (c.postgres) {
            RELVANTA_REQUIRE_POSTGRES();
            postgres = std::make_unique<PostgresDatabase>(table);
            Module1::SetConnectString(postgres->dsn());
            user = postgres->server().user;
            password = postgres->server().password;
        } else {
            sqlite = std::make_unique<SqliteDatabase>(table, 100000); // the driver waits 100 s
            Module1::SetConnectString(sqlite->dsn());
        }
        holder = std::make_unique<CData>(user, password);
        ASSERT_TRUE(holder->isOpen());
    }

    // After the waiting side has logged in: SQLite's login waits on the lock too.
    void lock() { holder->ExecuteSQL(GetParam().lock); }

    std::unique_ptr<PostgresDatabase> postgres;
    std::unique_ptr<SqliteDatabase> sqlite;
    std::string user;
    std::string password;
    std::unique_ptr<CData> holder;
};

TEST_P(StopCheckTest, AStatementWaitingOnALockIsGivenUpAtTheStop)
{
    const Locked& c = GetParam();
    CData waiting(user, password);
    ASSERT_TRUE(waiting.isOpen());
    lock();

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
        const auto waits = holder->RetrieveGetRows(lockWaitsQuery("t"));
        ASSERT_TRUE(waits);
        EXPECT_EQ((*waits)(0, 0), "0");
        // The connection is free again for the next statement.
        holder->ExecuteSQL("COMMIT");
        EXPECT_EQ(waiting.Retrieve("SELECT id FROM t").field(0), "1");
    }
}

// Work on a thread of its own waits on the lock; its starter's StopCheck
// says stop: the wait ends, and so does the work's thread.
TEST_P(StopCheckTest, AStopOfTheStarterGivesUpTheWaitOfWorkAlongside)
{
    CData waiting(user, password);
    ASSERT_TRUE(waiting.isOpen());
    lock();
    const auto start = Clock::now();
    {
        odbc::Alongside work([&waiting] { waiting.Retrieve("SELECT id FROM t"); });
        int asked = 0;
        const odbc::StopCheck check([&] { return ++asked < 10; });
        EXPECT_THROW(work.wait(), odbc::CallStopped);
    }
    EXPECT_LT(Clock::now() - start, 20s);
}

INSTANTIATE_TEST_SUITE_P(Drivers, StopCheckTest,
                         ::testing::Values(Locked{"Postgres", true, "BEGIN; LOCK TABLE t IN ACCESS EXCLUSIVE MODE",
                                                  true},
                                           Locked{"Sqlite", false, "BEGIN EXCLUSIVE", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(StopCheck, TheFailureOfWorkAlongsideReachesTheWait)
{
    SqliteDatabase db(table);
    Module1::SetConnectString(db.dsn());
    odbc::Alongside work([] { CData("", "").Retrieve("SELECT id FROM no_such_table"); });
    try {
        work.wait();
        ADD_FAILURE() << "no failure passed on";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos) << e.what();
    }
}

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
