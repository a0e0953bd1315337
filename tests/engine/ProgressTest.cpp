#include "EngineHarness.h"
#include "FolderContents.h"
#include "PrivateOdbcIni.h"
#include "RunStopped.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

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

TEST(Progress, BarsNobodySeesAreSparedTheCountsAndTheFileIsTheSame)
{
    DictionaryRows rows;
    for (int i = 0; i < 300; ++i)
        rows.nameMap.push_back({std::to_string(i), "type" + std::to_string(i)});
    for (int i = 0; i < 4000; ++i)
        rows.relations.push_back(
            {std::to_string(i % 300), "r" + std::to_string(i), "3", "type" + std::to_string(i % 7)});
    SqliteDatabase db(dictionarySql(rows));
    const OwnFolder folder;
    std::string files[2];
    for (const bool shown : {true, false}) {
        Engine engine(db.dsn(), "", "", "MS SQL", "sa");
        engine.form.shown = shown;
        const std::string path = folder.path(shown ? "shown.txt" : "hidden.txt");
        engine.extract(path, "CLARIFY");
        const auto& [bar1, bar2, bar3] = engine.form.bars;
        EXPECT_EQ(bar1.max, shown ? 300 : 0) << shown;
        EXPECT_EQ(bar2.max, shown ? 4000 : 0) << shown;
        EXPECT_EQ(bar2.value, 4000) << shown;
        files[shown] = readFile(path);
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_NE(files[0].find("CREATE REL r3999"), std::string::npos);
}

TEST(Progress, EmptyDictionaryNeverSetsANegativeMaximum)
{
    // An empty dictionary fails the run (the file is not written); the bars
    // it has set by then have a maximum of 0, never less.
    SqliteDatabase db(dictionarySql({}));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    EXPECT_THROW(engine.extract(PrivateOdbcIni::instance().folder() + "/empty.txt", "CLARIFY"), std::runtime_error);
    EXPECT_EQ(engine.form.bars[0].max, 0);
    for (const auto& bar : engine.form.bars)
        EXPECT_GE(bar.max, 0);
}

TEST(Progress, AStopFromTheHostLeavesTheFileAsItWas)
{
    DictionaryRows rows{{{"1", "case"}}, {}, {}};
    for (int i = 0; i < 50; ++i)
        rows.relations.push_back({"1", "r" + std::to_string(i), "3", "site"});
    SqliteDatabase db(dictionarySql(rows));
    // 51 pumps while reading (a row each), then 51 while writing (the type
    // and each relation).
    struct Case {
        const char* what;
        long stopAfter;
        bool whileWriting;
    };
    for (const Case& c : {Case{"while reading", 20, false}, Case{"while writing", 70, true}}) {
        Engine engine(db.dsn(), "", "", "MS SQL", "sa");
        engine.form.stopAfter = c.stopAfter;
        const OwnFolder folder;
        const std::string path = folder.path("stopped.txt");
        std::ofstream(path, std::ios::binary) << "previous";
        EXPECT_THROW(engine.extract(path, "CLARIFY"), RunStopped) << c.what;
        EXPECT_EQ(engine.form.bars[1].value == 50, c.whileWriting) << c.what << ": every relation read";
        EXPECT_FALSE(engine.slot.isOpen()) << c.what;
        EXPECT_EQ(readFile(path), "previous") << c.what;
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"stopped.txt"}) << c.what << ": no temporary";
    }
}

} // namespace
