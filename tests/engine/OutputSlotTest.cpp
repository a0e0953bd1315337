#include "DatabaseError.h"
#include "EngineHarness.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "PostgresDatabase.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/mount.h>
#include <unistd.h>

namespace {

std::string describe(const std::function<void()>& action)
{
    try {
        action();
    } catch (const OutputError& e) {
        return e.what();
    }
    return "<no failure>";
}

// A dictionary large enough that its statements outgrow any write buffer.
DictionaryRows manyRelations(int count)
{
    DictionaryRows rows{{{"1", "case"}}, {}, {"table_case"}};
    for (int i = 0; i < count; ++i)
        rows.relations.push_back({"1", "case2site_relation_" + std::to_string(i), "3", "site"});
    return rows;
}

TEST(OutputSlot, OneFileAtATimeWithCrLfLines)
{
    const std::string folder = PrivateOdbcIni::instance().folder();
    OutputSlot slot;
    slot.open(folder + "/a.txt");
    EXPECT_EQ(describe([&] { slot.open(folder + "/b.txt"); }), "File already open");
    slot.writeLine("first");
    slot.writeLine("");
    slot.close();
    slot.close();
    EXPECT_EQ(readFile(folder + "/a.txt"), "first\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/b.txt"));
    EXPECT_EQ(describe([&] { slot.writeLine("x"); }), "File not open");
}

TEST(OutputSlot, OpenFailuresCarryTheSystemsDescription)
{
    const std::string folder = PrivateOdbcIni::instance().folder();
    OutputSlot slot;
    EXPECT_EQ(describe([&] { slot.open(folder + "/no/such/folder/x.txt"); }), "No such file or directory");
    EXPECT_EQ(describe([&] { slot.open(folder); }), "Is a directory");
    EXPECT_FALSE(slot.isOpen());
}

TEST(OutputSlot, AFullDiskReachesTheCaller)
{
    SqliteDatabase db(dictionarySql(manyRelations(2000)));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    EXPECT_EQ(describe([&] { engine.extract("/dev/full", "CLARIFY"); }), "No space left on device");
    EXPECT_FALSE(engine.slot.isOpen());
    // The slot is free again for the next run.
    engine.slot.open(PrivateOdbcIni::instance().folder() + "/after.txt");
    engine.slot.close();
}

TEST(OutputSlot, AFullSmallDiskKeepsThePrefixWritten)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string mountPoint = PrivateOdbcIni::instance().folder() + "/small";
    std::filesystem::create_directory(mountPoint);
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const auto rows = manyRelations(3000);
    SqliteDatabase db(dictionarySql(rows));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    EXPECT_EQ(describe([&] { engine.extract(mountPoint + "/out.txt", "CLARIFY"); }), "No space left on device");
    const std::string written = readFile(mountPoint + "/out.txt");
    umount(mountPoint.c_str());
    const std::string full = extractFromSqlite(rows);
    EXPECT_GT(written.size(), 0u);
    EXPECT_LT(written.size(), full.size());
    EXPECT_EQ(full.compare(0, written.size(), written), 0) << "the file is not a prefix of the full output";
}

TEST(OutputSlot, AConnectionCutBeforeTheRunFailsTheReading)
{
    RELVANTA_REQUIRE_POSTGRES();
    PostgresDatabase db(dictionarySql(manyRelations(10)));
    Engine engine(db.dsn(), db.server().user, db.server().password, "Oracle", "sa");
    db.terminateSessions();
    const std::string path = PrivateOdbcIni::instance().folder() + "/cut.txt";
    EXPECT_THROW(engine.extract(path, "CLARIFY"), DatabaseError);
    EXPECT_FALSE(engine.slot.isOpen());
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
