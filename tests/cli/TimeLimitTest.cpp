#include "CData.h"
#include "CliHarness.h"
#include "DictionarySql.h"
#include "Module1.h"
#include "PostgresDatabase.h"
#include "SilentServer.h"

#include <gtest/gtest.h>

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
        std::chrono::seconds bound;
    };
    // Each of the verification's two connections (the engine's and the table
    // list's) has the limit.
    const Case cases[] = {{"--timeout 3", {"--timeout", "3"}, 20s}, {"the default login limit", {}, 75s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList arguments =
            postgresArguments(silent.dataSource(server.database), server.user, output) + c.extra;
        const auto start = Clock::now();
        const CliResult result = runExtract(arguments, server.password + "\n");
        EXPECT_LT(Clock::now() - start, c.bound);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("Connection Failed...\n08001: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("timeout expired"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(server.password), std::string::npos);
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
    holder.ExecuteSQL("BEGIN");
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
    EXPECT_NE(result.err.find("statement timeout"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("The file was not changed.\nNot saved: " + output), std::string::npos) << result.err;
    EXPECT_EQ(readFile(output), "last night's file\r\n");
}

} // namespace
