/*
 * Checks verifyConnection, which turns the entered connection data into an engine, an outcome and
 * a status text. Entries without a type or a source are turned away first, with no engine and the
 * shared Module1 texts untouched. Entries that pass are announced through the connecting callback
 * and then tried, and that attempt yields an engine whether or not the connection opens. Since the
 * Module1 texts are shared by all calls, the tests set or compare them in a fixed order.
 */
#include "CData.h"
#include "ConnectionVerification.h"
#include "DictionarySql.h"
#include "Module1.h"
#include "OutputSlot.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

namespace {

TEST(Verification, ConnectedExactlyWhenTheEnginesConnectionOpened)
{
    SqliteDatabase db(dictionarySql({{}, {}, {"table_case"}}));
    OutputSlot slot;
    int messages = 0;
    const auto count = [&](const std::string&, const std::string&, const std::string&) { ++messages; };

    const auto good = verifyConnection({db.dsn(), "", "", "MS SQL", "sa"}, slot, count);
    EXPECT_TRUE(good.connected);
    EXPECT_EQ(good.outcome, Verification::Outcome::Connected);
    EXPECT_EQ(good.statusText, "Connected to: '" + db.dsn() + "'");
    EXPECT_EQ(good.errorDetail, "");
    EXPECT_EQ(Module1::strConnectString, db.dsn());
    EXPECT_EQ(good.engine->colTables(), std::vector<std::string>{"table_case"});

    // Blanks are not an empty source, so this gets past the checks and fails in the attempt
    // itself. IM002 is ODBC's state for a data source name that is not found.
    const auto bad = verifyConnection({"   ", "", "", "MS SQL", "sa"}, slot, count);
    EXPECT_FALSE(bad.connected);
    EXPECT_EQ(bad.outcome, Verification::Outcome::NotConnected);
    // A failed attempt still hands back its engine, with a closed connection; this stops the test
    // before the next line would go through a null pointer.
    ASSERT_TRUE(bad.engine);
    EXPECT_FALSE(bad.engine->objData().isOpen());
    EXPECT_EQ(Module1::strConnectStatus, "Connection Failed...");
    EXPECT_EQ(bad.statusText, "Connection Failed...");
    EXPECT_EQ(bad.errorDetail.rfind("IM002: ", 0), 0u) << bad.errorDetail;
    // The count runs over both calls: none for the good connection, one for the failed.
    EXPECT_EQ(messages, 1);
}

// The checks before any connection: the database type first, then the data
// source name; neither touches the shared texts or says it is connecting.
TEST(Verification, ChecksTheDatabaseTypeThenTheDataSourceBeforeAnyAttempt)
{
    SqliteDatabase db(dictionarySql({{}, {}, {"table_case"}}));
    struct Case {
        const char* what;
        ConnectionEntries entries;
        Verification::Outcome outcome;
        std::string statusText;
    };
    // The first case lacks both entries and must report the type, which fixes the order of the
    // checks. A missing source sets the same status text as a failed attempt, so the outcome is
    // what tells them apart.
    const Case cases[] = {
        {"no type, no source", {"", "", "", "", "sa"}, Verification::Outcome::NoDatabaseType, ""},
        {"no type", {db.dsn(), "", "", "", "sa"}, Verification::Outcome::NoDatabaseType, ""},
        {"no source", {"", "", "", "MS SQL", "sa"}, Verification::Outcome::NoDataSource, "Connection Failed..."},
    };
    OutputSlot slot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Known marker texts, set again for each case, so that any write to the shared ones shows.
        Module1::SetConnectString("before");
        Module1::SetConnectStatus("before");
        int messages = 0;
        int connecting = 0;
        const auto v = verifyConnection(
            c.entries, slot, [&](const std::string&, const std::string&, const std::string&) { ++messages; }, {},
            [&] { ++connecting; });
        EXPECT_EQ(v.outcome, c.outcome);
        EXPECT_FALSE(v.connected);
        EXPECT_FALSE(v.engine);
        EXPECT_EQ(v.statusText, c.statusText);
        EXPECT_EQ(connecting, 0);
        EXPECT_EQ(messages, 0);
        EXPECT_EQ(Module1::strConnectString, "before");
        EXPECT_EQ(Module1::strConnectStatus, "before");
    }

    int connecting = 0;
    std::string connectStringThen;
    // The connect string still holds the marker from the last case above, which the callback
    // copies at the moment it is called. Reading it after the return would be too late, as a good
    // connection replaces it with the data source name.
    const auto v = verifyConnection({db.dsn(), "", "", "MS SQL", "sa"}, slot, {}, {}, [&] {
        ++connecting;
        connectStringThen = Module1::strConnectString;
    });
    EXPECT_TRUE(v.connected);
    EXPECT_EQ(connecting, 1);
    EXPECT_EQ(connectStringThen, "before") << "said before the data source is taken";
}

} // namespace
