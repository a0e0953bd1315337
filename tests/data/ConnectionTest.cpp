/*
 * Opens CData connections to SQLite, PostgreSQL and data sources that do not exist, and checks the
 * status text, the SQLSTATE and the message each attempt leaves. The data source and the status
 * are shared state in Module1: the connect string has to be set before a CData is constructed, and
 * the constructor overwrites the status. The password tests run a statement that fails twice, once
 * quoting a harmless placeholder and once the password, and expect the same message with the
 * password masked.
 */
#include "CData.h"
#include "DatabaseError.h"
#include "Module1.h"
#include "PostgresDatabase.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

struct Attempt {
    std::string dsn;
    std::string uid;
    std::string pwd;
};

// Holds copies, because the CData that produced the error is gone when connect() returns and the
// next attempt changes the global status.
struct Outcome {
    std::string status;
    std::optional<DatabaseError> error;
};

// Opens a CData for the attempt: the status it left and its error.
Outcome connect(const Attempt& attempt)
{
    Module1::SetConnectString(attempt.dsn);
    // A known text that neither outcome uses, so an attempt that sets no status cannot pass with
    // the one left by an earlier attempt.
    Module1::SetConnectStatus("untouched");
    CData data(attempt.uid, attempt.pwd);
    // Checked on every attempt: an open connection, the "Connected to: " status and the absence of
    // an error must go together.
    EXPECT_EQ(data.isOpen(), Module1::strConnectStatus.rfind("Connected to: ", 0) == 0);
    EXPECT_EQ(data.isOpen(), !data.connectError().has_value());
    return {Module1::strConnectStatus, data.connectError()};
}

// The message of a failed connection attempt.
std::string connectMessage(const Attempt& attempt)
{
    const auto outcome = connect(attempt);
    EXPECT_TRUE(outcome.error.has_value()) << outcome.status;
    // An attempt that opened has already been reported as a failure by the line above. The empty
    // text only spares the caller from reading an error that is not there.
    return outcome.error ? outcome.error->what() : "";
}

// The message of a statement that fails on the connection.
std::string failureMessage(CData& data, const std::string& sql)
{
    try {
        // Reaching the next line means that the statement worked. The test is then marked as
        // failed and the caller gets an empty message.
        data.Retrieve(sql);
        ADD_FAILURE() << "'" << sql << "' succeeded";
    } catch (const DatabaseError& e) {
        return e.what();
    }
    return {};
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty, as an empty text is found at every position and
    // the loop would not end.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

// Eight asterisks whatever the length of the password, so the mask does not give the length away.
const std::string masked = "********";
// A text that no password of these tests occurs in as a whole token.
const std::string placeholder = "QzqPlaceholderQzq";

// Passwords that occur inside the words of driver messages, with spaces and
// punctuation, and as a part of the user name.
const std::vector<std::string> awkwardPasswords = {"e", "a", "p@ss w'rd!", "relv", "vanta"};

TEST(Connection, SqliteDataSourceOpens)
{
    SqliteDatabase db;
    EXPECT_EQ(connect({db.dsn(), "", ""}).status, "Connected to: '" + db.dsn() + "'");
}

TEST(Connection, DriverManagerRejectsUnknownAndBlankNames)
{
    PrivateOdbcIni::instance();
    for (const std::string dsn : {"NoSuchDataSource", "   "}) {
        const auto outcome = connect({dsn, "someuser", "s3cret-pass"});
        EXPECT_EQ(outcome.status, "Connection Failed...") << "DSN '" << dsn << "'";
        ASSERT_TRUE(outcome.error.has_value());
        // IM002 is the driver manager's own state for a data source name it cannot find, so no
        // driver was loaded and no server was asked.
        EXPECT_EQ(outcome.error->sqlState(), "IM002") << outcome.error->what();
    }
}

TEST(Connection, PostgresOutcomesAndTheirCauses)
{
    RELVANTA_REQUIRE_POSTGRES();
    const auto server = *PostgresServer::fromEnvironment();
    auto& ini = PrivateOdbcIni::instance();
    const std::string down = ini.uniqueName("RelvantaPgDown");
    // Port 9 (discard) has nothing listening on the loopback interface.
    ini.addDataSource(
        down,
        {{"Driver", "PostgreSQL ANSI"}, {"Servername", "127.0.0.1"}, {"Port", "9"}, {"Database", server.database}});

    struct Case {
        const char* what;
        Attempt attempt;
        std::string sqlState; // empty: the connection opens
        std::string says;
    };
    // One case opens and the other five fail, each for a cause of its own. Four of them share the
    // state 08001, so only the driver's text tells the user which cause it was.
    const Case cases[] = {
        {"good credentials", {server.dsn, server.user, server.password}, "", ""},
        {"wrong password",
         {server.dsn, server.user, "wrong-" + server.password},
         "08001",
         "password authentication failed for user \"" + server.user + "\""},
        {"unknown user",
         {server.dsn, "nobody_here", server.password},
         "08001",
         "password authentication failed for user \"nobody_here\""},
        {"empty user id and password", {server.dsn, "", ""}, "08001", "no password supplied"},
        {"server down", {down, server.user, server.password}, "08001", "Connection refused"},
        {"unknown data source",
         {"NoSuchDataSource", server.user, server.password},
         "IM002",
         "Data source name not found"},
    };
    std::set<std::string> messages;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool opens = c.sqlState.empty();
        const auto outcome = connect(c.attempt);
        EXPECT_EQ(outcome.status, opens ? "Connected to: '" + c.attempt.dsn + "'" : "Connection Failed...");
        if (opens)
            continue;
        ASSERT_TRUE(outcome.error.has_value());
        const std::string message = outcome.error->what();
        EXPECT_EQ(outcome.error->sqlState(), c.sqlState) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // An empty password must be left out here: searching for an empty text succeeds at
        // position 0, and the check would fail for any message.
        if (!c.attempt.pwd.empty()) {
            EXPECT_EQ(message.find(c.attempt.pwd), std::string::npos) << message;
        }
        EXPECT_EQ(message.find(server.password), std::string::npos) << message;
        messages.insert(message);
    }
    // The set drops duplicates, so five failing cases must leave five entries. If you add a
    // failing case, raise this number.
    EXPECT_EQ(messages.size(), 5u) << "two causes gave the same message";
}

TEST(Connection, ShortPasswordsLeaveTheDriversWordsIntact)
{
    RELVANTA_REQUIRE_POSTGRES();
    const auto server = *PostgresServer::fromEnvironment();
    // Rejected on the way in, the password is in no message: the message for
    // any wrong password is the same, the user's name included.
    const std::string plain = connectMessage({server.dsn, server.user, placeholder});
    ASSERT_NE(plain.find("for user \"" + server.user + "\""), std::string::npos) << plain;
    for (const auto& password : awkwardPasswords)
        EXPECT_EQ(connectMessage({server.dsn, server.user, password}), plain) << "password '" << password << "'";
}

TEST(Connection, LaterStatementsNeverShowThePassword)
{
    // SQLite takes any user id and password, and opens: with each of the
    // awkward passwords, a message that quotes it must show it masked and
    // every other character as the driver wrote it.
    SqliteDatabase db;
    Module1::SetConnectString(db.dsn());
    for (const auto& password : awkwardPasswords) {
        SCOPED_TRACE("password '" + password + "'");
        CData data("relvanta", password);
        ASSERT_TRUE(data.isOpen()) << Module1::strConnectStatus;
        const auto quoting = [](const std::string& text) { return "select * from \"" + text + "\""; };
        // Works out the right answer without knowing the driver's wording. For the password "e", a
        // message such as "no such table: QzqPlaceholderQzq" becomes "no such table: ********",
        // and the letters e in "such table" and the rest must stay.
        const std::string expected = replaced(failureMessage(data, quoting(placeholder)), placeholder, masked);
        // Makes sure that the driver quotes the name at all. Otherwise both messages would be
        // equal without any masking having taken place.
        ASSERT_NE(expected.find(masked), std::string::npos) << expected;
        EXPECT_EQ(failureMessage(data, quoting(password)), expected);
    }
}

TEST(Connection, LaterStatementsNeverShowThePasswordOnPostgres)
{
    RELVANTA_REQUIRE_POSTGRES();
    PostgresDatabase db;
    Module1::SetConnectString(db.dsn());
    const std::string& password = db.server().password;
    CData data(db.server().user, password);
    ASSERT_TRUE(data.isOpen()) << Module1::strConnectStatus;
    // Two kinds of failure that repeat the text, once as an identifier and once as a value, since
    // the server quotes them in different messages.
    const std::function<std::string(const std::string&)> quotings[] = {
        [](const std::string& text) { return "SELECT * FROM \"" + text + "\""; },         // relation "P" does not exist
        [](const std::string& text) { return "SELECT CAST('" + text + "' AS integer)"; }, // invalid input syntax: "P"
    };
    for (const auto& quoting : quotings) {
        const std::string expected = replaced(failureMessage(data, quoting(placeholder)), placeholder, masked);
        ASSERT_NE(expected.find(masked), std::string::npos) << expected;
        const std::string message = failureMessage(data, quoting(password));
        EXPECT_EQ(message, expected);
        EXPECT_EQ(message.find(password), std::string::npos) << message;
    }
}

TEST(Connection, FailedOperationsLeaveTheStatusAlone)
{
    PrivateOdbcIni::instance();
    Module1::SetConnectString("NoSuchDataSource");
    CData data("", "");
    // Set after the constructor, which has just written its own failure status. From here on, any
    // change must come from one of the operations below.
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
            // 08003 is the standard SQLSTATE for a connection that does not exist, so each
            // operation reports the unopened connection and does not repeat the IM002 of the
            // failed attempt.
            EXPECT_EQ(e.sqlState(), "08003");
            EXPECT_STRNE(e.what(), "");
        }
    }
    EXPECT_EQ(Module1::strConnectStatus, "status of another attempt");
}

} // namespace
