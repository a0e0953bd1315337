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
    const auto count = [&](const std::string&, const std::string&) { ++messages; };

    const auto good = verifyConnection({db.dsn(), "", "", "MS SQL", "sa"}, slot, count);
    EXPECT_TRUE(good.connected);
    EXPECT_EQ(Module1::strConnectString, db.dsn());
    EXPECT_EQ(good.engine->colTables(), std::vector<std::string>{"table_case"});

    const auto bad = verifyConnection({"   ", "", "", "MS SQL", "sa"}, slot, count);
    EXPECT_FALSE(bad.connected);
    ASSERT_TRUE(bad.engine);
    EXPECT_FALSE(bad.engine->objData().isOpen());
    EXPECT_EQ(Module1::strConnectStatus, "Connection Failed...");
    EXPECT_EQ(messages, 1);
}

} // namespace
