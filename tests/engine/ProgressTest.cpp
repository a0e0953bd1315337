#include "EngineHarness.h"
#include "PrivateOdbcIni.h"
#include "RunStopped.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

namespace {

TEST(Progress, MaximaAndFinalValues)
{
    DictionaryRows rows;
    for (int i = 0; i < 300; ++i)
        rows.nameMap.push_back({std::to_string(i), "type" + std::to_string(i)});
    for (int i = 0; i < 450; ++i)
        rows.relations.push_back({std::to_string(i % 300), "r" + std::to_string(i), "3", "site"});
    SqliteDatabase db(dictionarySql(rows));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    engine.extract(PrivateOdbcIni::instance().folder() + "/progress.txt", "CLARIFY");
    const auto& [bar1, bar2, bar3] = engine.form.bars;
    EXPECT_EQ(bar1.max, 300);
    EXPECT_EQ(bar1.value, 300);
    EXPECT_EQ(bar1.values.front(), 0);
    EXPECT_EQ(bar2.max, 450);
    EXPECT_EQ(bar2.value, 450);
    EXPECT_EQ(bar3.max, 599);
    EXPECT_EQ(bar3.value, 598);
    EXPECT_EQ(bar3.values.size(), 300u);
    EXPECT_EQ(bar3.values[1], 2);
}

TEST(Progress, EmptyDictionaryNeverSetsANegativeMaximum)
{
    SqliteDatabase db(dictionarySql({}));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    engine.extract(PrivateOdbcIni::instance().folder() + "/empty.txt", "CLARIFY");
    for (const auto& bar : engine.form.bars)
        EXPECT_EQ(bar.max, 0);
}

TEST(Progress, AStopFromTheHostClosesTheFileWithWhatWasWritten)
{
    DictionaryRows rows{{{"1", "case"}}, {}, {}};
    for (int i = 0; i < 50; ++i)
        rows.relations.push_back({"1", "r" + std::to_string(i), "3", "site"});
    const std::string full = extractFromSqlite(rows);

    SqliteDatabase db(dictionarySql(rows));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    engine.form.stopAfter = 20;
    const std::string path = PrivateOdbcIni::instance().folder() + "/stopped.txt";
    EXPECT_THROW(engine.extract(path, "CLARIFY"), RunStopped);
    EXPECT_FALSE(engine.slot.isOpen());
    const std::string written = readFile(path);
    EXPECT_GT(written.size(), 0u);
    EXPECT_LT(written.size(), full.size());
    EXPECT_EQ(full.compare(0, written.size(), written), 0);
}

} // namespace
