#include "CData.h"
#include "DatabaseError.h"
#include "Module1.h"
#include "PostgresDatabase.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Attempt {
    std::string dsn;
    std::string uid;
    std::string pwd;
};

// Opens a CData for the attempt and returns the status it left.
std::string connect(const Attempt& attempt)
{
    Module1::SetConnectString(attempt.dsn);
    Module1::SetConnectStatus("untouched");
    CData data(attempt.uid, attempt.pwd);
    EXPECT_EQ(data.isOpen(), Module1::strConnectStatus.rfind("Connected to: ", 0) == 0);
    return Module1::strConnectStatus;
}

void expectNoCredentials(const std::string& text, const Attempt& attempt)
{
    if (!attempt.pwd.empty()) {
        EXPECT_EQ(text.find(attempt.pwd), std::string::npos) << text;
    }
    if (attempt.uid.size() > 3) {
        EXPECT_EQ(text.find(attempt.uid), std::string::npos) << text;
    }
}

TEST(Connection, SqliteDataSourceOpens)
{
    SqliteDatabase db;
    EXPECT_EQ(connect({db.dsn(), "", ""}), "Connected to: '" + db.dsn() + "'");
}

TEST(Connection, DriverManagerRejectsUnknownAndBlankNames)
{
    PrivateOdbcIni::instance();
    for (const std::string dsn : {"NoSuchDataSource", "   "}) {
        const Attempt attempt{dsn, "someuser", "s3cret-pass"};
        EXPECT_EQ(connect(attempt), "Connection Failed...") << "DSN '" << dsn << "'";
        Module1::SetConnectString(dsn);
        CData data(attempt.uid, attempt.pwd);
        try {
            data.Retrieve("select 1");
            ADD_FAILURE() << "query on an unopened connection succeeded";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.sqlState(), "08003");
            expectNoCredentials(e.what(), attempt);
        }
    }
}

TEST(Connection, PostgresOutcomes)
{
    RELVANTA_REQUIRE_POSTGRES();
    const auto server = *PostgresServer::fromEnvironment();
    auto& ini = PrivateOdbcIni::instance();
    const std::string down = ini.uniqueName("RelvantaPgDown");
    // Port 9 (discard) has nothing listening on the loopback interface.
    ini.addDataSource(down, {{"Driver", "PostgreSQL ANSI"}, {"Servername", "127.0.0.1"}, {"Port", "9"},
                             {"Database", server.database}});

    struct Case {
        const char* what;
        Attempt attempt;
        bool opens;
    };
    const Case cases[] = {
        {"good credentials", {server.dsn, server.user, server.password}, true},
        {"wrong password", {server.dsn, server.user, "wrong-" + server.password}, false},
        {"unknown user", {server.dsn, "nobody_here", server.password}, false},
        {"empty user id and password", {server.dsn, "", ""}, false},
        {"server down", {down, server.user, server.password}, false},
    };
    for (const auto& c : cases) {
        const std::string status = connect(c.attempt);
        EXPECT_EQ(status, c.opens ? "Connected to: '" + c.attempt.dsn + "'" : "Connection Failed...") << c.what;
        expectNoCredentials(status, c.attempt);
    }
}

TEST(Connection, DriverMessagesNeverCarryTheCredentials)
{
    RELVANTA_REQUIRE_POSTGRES();
    const auto server = *PostgresServer::fromEnvironment();
    Module1::SetConnectString(server.dsn);
    const Attempt attempt{server.dsn, "relvanta_probe_user", "Secret-Pa55word"};
    CData data(attempt.uid, attempt.pwd);
    ASSERT_FALSE(data.isOpen());
    try {
        data.ExecuteSQL("select 1");
        ADD_FAILURE() << "query on an unopened connection succeeded";
    } catch (const DatabaseError& e) {
        EXPECT_FALSE(e.sqlState().empty());
        EXPECT_NE(std::string(e.what()), "");
        expectNoCredentials(e.what(), attempt);
    }
}

TEST(Connection, FailedOperationsLeaveTheStatusAlone)
{
    PrivateOdbcIni::instance();
    Module1::SetConnectString("NoSuchDataSource");
    CData data("", "");
    Module1::SetConnectStatus("status of another attempt");
    const std::function<void()> operations[] = {
        [&] { data.Retrieve("select 1"); },
        [&] { data.RetrieveGetRows("select 1"); },
        [&] { data.ExecuteSQL("select 1"); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "operation on an unopened connection succeeded";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.sqlState(), "08003");
            EXPECT_STRNE(e.what(), "");
        }
    }
    EXPECT_EQ(Module1::strConnectStatus, "status of another attempt");
}

} // namespace
