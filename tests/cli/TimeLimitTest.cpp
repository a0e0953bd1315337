/*
 * Runs the extraction program under its time limits and checks both ends of their range. Two tests
 * make a run wait, once for a server that stays silent at login and once for a locked dictionary
 * table, and expect it to fail within a wall-clock bound with the old output file intact. The
 * others check which values are refused and that the largest accepted ones still let a run finish.
 * Where a lock is held, the test opens its own CData and takes the lock before it starts the run,
 * so the run is certain to meet it.
 */
#include "CData.h"
#include "CliHarness.h"
#include "DictionarySql.h"
#include "Module1.h"
#include "PostgresDatabase.h"
#include "SilentServer.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const DictionaryRows dictionary{
    {{"1", "case"}, {"2", "site"}}, {{"1", "case2site", "3", "site"}}, {"table_case", "table_site"}, "sa"};

TEST(TimeLimits, AServerThatNeverAnswersEndsTheRunAtTheLoginLimit)
{
    RELVANTA_REQUIRE_POSTGRES();
    const auto server = *PostgresServer::fromEnvironment();
    const SilentServer silent(100s);
    TestFolder folder;
    const std::string output = folder.path("clfy2qvr.txt");
    writeFile(output, "last night's file\r\n");
    struct Case {
        const char* what;
        QStringList extra;
        // Wall time allowed for the whole run, not for one login: two connections at 3 seconds
        // each make 6, which leaves 14 seconds of slack under the 20.
        std::chrono::seconds bound;
    };
    // Each of the verification's two connections (the engine's and the table
    // list's) has the limit.
    const Case cases[] = {{"--timeout 3", {"--timeout", "3"}, 20s}, {"the default login limit", {}, 75s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList arguments =
            postgresArguments(silent.dataSource(server.database), server.user, output) + c.extra;
        // A steady clock does not jump when the system time is set, so the measured span can be
        // compared with the bound.
        const auto start = Clock::now();
        const CliResult result = runExtract(arguments, server.password + "\n");
        EXPECT_LT(Clock::now() - start, c.bound);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("Connection Failed...\n08001: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("timeout expired"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(server.password), std::string::npos);
        // The run must leave last night's file byte for byte as it was, so a failed login costs
        // the user nothing.
        EXPECT_EQ(readFile(output), "last night's file\r\n");
    }
}

TEST(TimeLimits, ALockHeldOnTheNameMapEndsTheRunAtTheQueryLimit)
{
    RELVANTA_REQUIRE_POSTGRES();
    PostgresDatabase db(dictionarySql(dictionary));
    Module1::SetConnectString(db.dsn());
    CData holder(db.server().user, db.server().password);
    ASSERT_TRUE(holder.isOpen());
    // PostgreSQL accepts LOCK TABLE only inside a transaction block and holds the lock until that
    // transaction ends. No COMMIT follows in this test, so the run cannot get the table by waiting
    // a little longer.
    holder.ExecuteSQL("BEGIN");
    // ACCESS EXCLUSIVE conflicts with all other lock modes, the one a plain SELECT takes included.
    // A weaker mode would let the run read the name map and finish.
    holder.ExecuteSQL("LOCK TABLE adp_tbl_name_map IN ACCESS EXCLUSIVE MODE");

    TestFolder folder;
    const std::string output = folder.path("clfy2qvr.txt");
    writeFile(output, "last night's file\r\n");
    const auto start = Clock::now();
    const CliResult result = runExtract(postgresArguments(db, output) << "--timeout"
                                                                      << "3",
                                        db.server().password + "\n");
    EXPECT_LT(Clock::now() - start, 30s);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("The schema extraction did not finish:\n\n"), std::string::npos) << result.err;
    // These are the server's words for a cancelled statement, so the limit was enforced by
    // PostgreSQL and not by a wait in the program.
    EXPECT_NE(result.err.find("statement timeout"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("The file was not changed.\nNot saved: " + output), std::string::npos) << result.err;
    EXPECT_EQ(readFile(output), "last night's file\r\n");
}

// Every time limit is honoured or refused: a value past the largest one that
// every wait and driver honours is a usage error that names the largest.
TEST(TimeLimits, EachLimitIsRefusedPastItsLargestValueWhichItSays)
{
    struct Case {
        QStringList arguments;
        const char* message; // nothing: accepted
    };
    const char* const importRange = "--import-timeout takes a whole number of seconds from 1 to 4294967, not ";
    const char* const timeoutRange = "--timeout takes a whole number of seconds from 1 to 2147483, not ";
    // The values sit on the edges: 0 and -1 lie below the range, while 4294968 and 2147484 are one
    // past the largest. 2147483 seconds are 2147483000 milliseconds, which still fit a signed
    // 32-bit integer, and one second more does not. 9223372036854775808 is one past the largest
    // signed 64-bit integer, so it must be refused before any arithmetic is done with it.
    const Case cases[] = {
        {{"--import", "--import-timeout", "0"}, "\"0\"."},
        {{"--import", "--import-timeout", "-1"}, "\"-1\"."},
        {{"--import", "--import-timeout", "ten"}, "\"ten\"."},
        {{"--import", "--import-timeout", "4294968"}, "\"4294968\"."},
        {{"--import", "--import-timeout", "9223372036854775"}, "\"9223372036854775\"."},
        {{"--import", "--import-timeout", "9223372036854775808"}, "\"9223372036854775808\"."},
        {{"--timeout", "0"}, "\"0\"."},
        {{"--timeout", "2147484"}, "\"2147484\"."},
        {{"--timeout", "2147483647"}, "\"2147483647\"."},
        {{"--timeout", "1e3"}, "\"1e3\"."},
    };
    for (const auto& c : cases) {
        const std::string what = c.arguments.join(' ').toStdString();
        const CliResult result = runExtract(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << what;
        // The search compares whole list entries, so "--import-timeout" does not count as
        // "--timeout" and gets the import range.
        EXPECT_EQ(result.err,
                  "relvanta-extract: " + std::string(c.arguments.contains("--timeout") ? timeoutRange : importRange) +
                      c.message + "\nTry 'relvanta-extract --help' for more information.\n")
            << what;
    }
}

TEST(TimeLimits, TheLargestLimitsAreHonoured)
{
    RELVANTA_REQUIRE_POSTGRES();
    PostgresDatabase db(dictionarySql(dictionary));
    DictionaryRows noSchema = dictionary;
    // The same rows serve both databases, but the SQLite fixture is built without the schema "sa"
    // that the PostgreSQL one uses.
    noSchema.schema.clear();
    SqliteDatabase sqlite(dictionarySql(noSchema));
    TestFolder folder;
    const QjInstallation qj(folder);
    const std::string output = folder.path("clfy2qvr.txt");
    const QStringList importing{"--import", "--import-timeout", "4294967", "--command-line",
                                "\"%QJpath%/importer\" INPUT=\"%OutputFile%\" --exit 0"};
    const QStringList largest{"--timeout", "2147483"};
    const CliResult postgres =
        runExtract(postgresArguments(db, output) + largest + importing, db.server().password + "\n", qj.environment);
    EXPECT_EQ(postgres.exitCode, 0) << postgres.err;
    // A line break on both sides asks for the argument as a whole line of the record. Without a
    // record, value_or gives an empty text and the check fails instead of throwing.
    EXPECT_NE(qj.recorded().value_or("").find("\nINPUT=" + output + "\n"), std::string::npos);
    const CliResult onSqlite = runExtract(sqliteArguments(sqlite.dsn(), output) + largest, {}, qj.environment);
    EXPECT_EQ(onSqlite.exitCode, 0) << onSqlite.err;
}

// At the largest query limit a run waits out a lock and then finishes. A
// limit that overflowed on its way to the server would end it meanwhile
// (4294968 seconds reach PostgreSQL as 704 milliseconds).
TEST(TimeLimits, AtTheLargestQueryLimitARunWaitsOutALockAndFinishes)
{
    RELVANTA_REQUIRE_POSTGRES();
    PostgresDatabase db(dictionarySql(dictionary));
    Module1::SetConnectString(db.dsn());
    CData holder(db.server().user, db.server().password);
    // Polls from outside the holder's transaction: inside one, PostgreSQL keeps showing the
    // activity it read first, and the wait might never appear.
    CData watcher(db.server().user, db.server().password);
    ASSERT_TRUE(holder.isOpen() && watcher.isOpen());
    holder.ExecuteSQL("BEGIN");
    holder.ExecuteSQL("LOCK TABLE adp_tbl_name_map IN ACCESS EXCLUSIVE MODE");

    TestFolder folder;
    const std::string output = folder.path("clfy2qvr.txt");
    RunningExtract run(postgresArguments(db, output) << "--timeout"
                                                     << "2147483",
                       db.server().password + "\n");
    ASSERT_TRUE(run.started());
    const auto waitsForTheLock = [&watcher] {
        return watcher
                   .ExecuteSQL("select count(*) from pg_stat_activity where datname = current_database() and "
                               "wait_event_type = 'Lock'")
                   .field(0) != "0";
    };
    // Only once the run is seen waiting does the pause below count. Otherwise a slow start could
    // use it up, and the lock would be gone before the run reached it.
    ASSERT_TRUE(run.waitUntil(waitsForTheLock)) << "the run never waited for the lock";
    // Longer than the 704 milliseconds of the example above, so a limit that wrapped round like
    // that would end the run before the COMMIT.
    QThread::msleep(1500);
    holder.ExecuteSQL("COMMIT");
    const CliResult result = run.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(readFile(output).find("CREATE REL case2site"), std::string::npos);
}

} // namespace
