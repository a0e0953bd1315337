#include "DatabaseError.h"
#include "EngineHarness.h"
#include "FolderContents.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "PostgresDatabase.h"
#include "PrivateOdbcIni.h"
#include "SmallDisk.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

std::string describe(const std::function<void()>& action)
{
    try {
        action();
    } catch (const OutputError& e) {
        return e.what();
    }
    return "<no failure>";
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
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
    const OwnFolder folder;
    OutputSlot slot;
    slot.open(folder.path("a.txt"));
    EXPECT_EQ(describe([&] { slot.open(folder.path("b.txt")); }), "File already open");
    slot.writeLine("first");
    slot.writeLine("");
    slot.close();
    slot.close();
    EXPECT_EQ(readFile(folder.path("a.txt")), "first\r\n\r\n");
    EXPECT_EQ(namesIn(folder.path()), Names{"a.txt"});
    EXPECT_EQ(describe([&] { slot.writeLine("x"); }), "File not open");
}

TEST(OutputSlot, OpenFailuresCarryTheSystemsDescription)
{
    const OwnFolder folder;
    OutputSlot slot;
    EXPECT_EQ(describe([&] { slot.open(folder.path("no/such/folder/x.txt")); }),
              "No such file or directory: " + folder.path("no/such/folder/x.txt"));
    EXPECT_EQ(describe([&] { slot.open(folder.path()); }), "Is a directory: " + folder.path());
    EXPECT_FALSE(slot.isOpen());
    EXPECT_EQ(namesIn(folder.path()), Names{});
}

TEST(OutputSlot, TheFileIsReplacedOnlyWhenClosed)
{
    const OwnFolder folder;
    const std::string path = folder.path("out.txt");
    writeFile(path, "previous");
    OutputSlot slot;
    slot.open(path);
    slot.writeLine("new");
    EXPECT_EQ(readFile(path), "previous") << "written into a temporary beside it";
    const Names during = namesIn(folder.path());
    ASSERT_EQ(during.size(), 2u);
    EXPECT_TRUE(isTemporaryOf(during[0], "out.txt")) << during[0];
    EXPECT_EQ(during[1], "out.txt");
    slot.close();
    EXPECT_EQ(readFile(path), "new\r\n");
    EXPECT_EQ(namesIn(folder.path()), Names{"out.txt"});
}

TEST(OutputSlot, ACancelLeavesTheFileAsItWasOrAbsent)
{
    const OwnFolder folder;
    const std::string kept = folder.path("kept.txt");
    writeFile(kept, "previous");
    OutputSlot slot;
    for (const std::string& path : {kept, folder.path("absent.txt")}) {
        slot.open(path);
        slot.writeLine("never seen");
        slot.cancel();
        EXPECT_FALSE(slot.isOpen());
        EXPECT_EQ(namesIn(folder.path()), Names{"kept.txt"}) << path;
    }
    EXPECT_EQ(readFile(kept), "previous");
}

TEST(OutputSlot, AReservationProvesTheFileWithoutChangingItAndHoldsIt)
{
    const OwnFolder folder;
    const std::string path = folder.path("out.txt");
    writeFile(path, "previous");
    const auto written = fs::last_write_time(path) - std::chrono::hours(1);
    fs::last_write_time(path, written);
    OutputSlot slot;
    {
        const OutputSlot::Reservation reservation(slot, path);
        EXPECT_TRUE(reservation.fileExisted());
        EXPECT_FALSE(slot.isOpen());
        EXPECT_EQ(namesIn(folder.path()), (Names{lockOf("out.txt"), "out.txt"}));
        EXPECT_EQ(readFile(path), "previous");
        EXPECT_EQ(fs::last_write_time(path), written) << "not even its time changes";
    }
    EXPECT_EQ(namesIn(folder.path()), Names{"out.txt"});
    {
        const OutputSlot::Reservation reservation(slot, folder.path("new.txt"));
        EXPECT_FALSE(reservation.fileExisted());
        EXPECT_EQ(namesIn(folder.path()), (Names{lockOf("new.txt"), "out.txt"}));
    }
    EXPECT_EQ(namesIn(folder.path()), Names{"out.txt"});
}

// The temporary a slot is writing for `file` in `folder`.
std::string temporaryIn(const std::string& folder, const std::string& file)
{
    for (const std::string& name : namesIn(folder))
        if (isTemporaryOf(name, file))
            return name;
    return {};
}

TEST(OutputSlot, TheWriteTestRemovesWhatKilledRunsLeftForItsFileAlone)
{
    const OwnFolder folder;
    const std::string path = folder.path("out.txt");
    writeFile(path, "previous");
    // Another file's run, still writing.
    OutputSlot other;
    other.open(folder.path("other.txt"));
    const std::string otherTemporary = temporaryIn(folder.path(), "other.txt");
    ASSERT_FALSE(otherTemporary.empty());
    // What runs killed while writing out.txt leave: temporaries of its
    // name pattern, never closed.
    OutputSlot killed;
    killed.open(path);
    const std::string name = temporaryIn(folder.path(), "out.txt");
    killed.cancel();
    ASSERT_FALSE(name.empty());
    const std::string stem = name.substr(0, name.size() - std::string("01234567.tmp").size());
    for (const char* random : {"0000000a", "ffffffff"}) {
        ASSERT_TRUE(isTemporaryOf(stem + random + ".tmp", "out.txt"));
        writeFile(folder.path(stem + random + ".tmp"), "half a file");
    }
    // Names that only look alike are not ours to remove.
    const Names strangers{".relvanta-notours.tmp", stem + "0123.tmp", "out.txt.1234.tmp"};
    for (const std::string& stranger : strangers)
        writeFile(folder.path(stranger), "");
    {
        OutputSlot slot;
        const OutputSlot::Reservation reservation(slot, path);
    }
    Names expected = strangers;
    expected.push_back(otherTemporary);
    expected.push_back("out.txt");
    std::ranges::sort(expected);
    EXPECT_EQ(namesIn(folder.path()), expected);
    EXPECT_EQ(readFile(path), "previous");
}

TEST(OutputSlot, AReservedSlotOpensOnlyItsOwnFile)
{
    const OwnFolder folder;
    const std::string path = folder.path("a.txt");
    OutputSlot slot;
    const OutputSlot::Reservation reservation(slot, path);
    EXPECT_EQ(describe([&] { slot.open(folder.path("b.txt")); }), "File already open");
    EXPECT_EQ(describe([&] { OutputSlot::Reservation again(slot, path); }), "File already open");
    EXPECT_EQ(describe([&] { OutputSlot::Reservation other(slot, folder.path("b.txt")); }), "File already open");
    slot.open(path);
    slot.writeLine("a");
    slot.close();
    EXPECT_EQ(readFile(path), "a\r\n");
    EXPECT_EQ(namesIn(folder.path()), (Names{lockOf("a.txt"), "a.txt"}));
}

TEST(OutputSlot, OneRunPerFileWhateverItsSlotOrName)
{
    const OwnFolder folder;
    const std::string path = folder.path("a.txt");
    writeFile(path, "previous");
    const std::string link = folder.path("link.txt");
    fs::create_symlink("a.txt", link);
    OutputSlot first;
    OutputSlot second;
    {
        const OutputSlot::Reservation holding(first, path);
        EXPECT_EQ(describe([&] { OutputSlot::Reservation r(second, path); }),
                  "Another extraction is writing this file: " + path);
        EXPECT_EQ(describe([&] { OutputSlot::Reservation r(second, link); }).rfind("Another extraction is writing", 0),
                  0u)
            << "a link leads to the same file";
        const OutputSlot::Reservation elsewhere(second, folder.path("b.txt"));
    }
    const OutputSlot::Reservation afterwards(second, path);
    EXPECT_EQ(readFile(path), "previous");
}

TEST(OutputSlot, AFullDiskReachesTheCaller)
{
    SqliteDatabase db(dictionarySql(manyRelations(2000)));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    EXPECT_EQ(describe([&] { engine.extract("/dev/full", "CLARIFY"); }), "No space left on device");
    EXPECT_FALSE(engine.slot.isOpen());
    // The slot is free again for the next run.
    const OwnFolder folder;
    engine.slot.open(folder.path("after.txt"));
    engine.slot.close();
}

TEST(OutputSlot, AFullSmallDiskLeavesTheFileAsItWas)
{
    const SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    SqliteDatabase db(dictionarySql(manyRelations(3000)));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    const std::string path = disk.path("out.txt");
    writeFile(path, "previous");
    EXPECT_EQ(describe([&] { engine.extract(path, "CLARIFY"); }), "No space left on device");
    EXPECT_FALSE(engine.slot.isOpen());
    EXPECT_EQ(readFile(path), "previous");
    EXPECT_EQ(namesIn(disk.folder()), Names{"out.txt"}) << "the temporary is gone";
}

TEST(OutputSlot, AConnectionCutBeforeTheRunFailsTheReading)
{
    RELVANTA_REQUIRE_POSTGRES();
    PostgresDatabase db(dictionarySql(manyRelations(10)));
    Engine engine(db.dsn(), db.server().user, db.server().password, "Oracle", "sa");
    db.terminateSessions();
    const OwnFolder folder;
    EXPECT_THROW(engine.extract(folder.path("cut.txt"), "CLARIFY"), DatabaseError);
    EXPECT_FALSE(engine.slot.isOpen());
    EXPECT_EQ(namesIn(folder.path()), Names{});
}

} // namespace
