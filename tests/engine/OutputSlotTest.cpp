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
#include <optional>

#include <csignal>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A run killed while it writes `path`: what it leaves is its lock, which
// records its temporary, and that temporary.
std::string killedWhileWriting(const OwnFolder& folder, const std::string& path, const std::string& file)
{
    const pid_t child = ::fork();
    if (child == 0) {
        OutputSlot slot;
        const OutputSlot::Reservation reservation(slot, path);
        slot.open(path);
        slot.writeLine("half a file");
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    return temporaryIn(folder.path(), file);
}

TEST(OutputSlot, TheWriteTestRemovesTheTemporaryAKilledRunsLockRecordsAndNothingElse)
{
    const OwnFolder folder;
    const std::string path = folder.path("out.txt");
    writeFile(path, "previous");
    // Another file's run, still writing.
    OutputSlot other;
    other.open(folder.path("other.txt"));
    const std::string otherTemporary = temporaryIn(folder.path(), "other.txt");
    ASSERT_FALSE(otherTemporary.empty());
    const std::string left = killedWhileWriting(folder, path, "out.txt");
    ASSERT_FALSE(left.empty());
    // The user's own files that merely have a temporary's name, of this
    // file's pattern or not.
    const std::string stem = left.substr(0, left.size() - std::string("01234567.tmp").size());
    Names decoys{stem + "0000000a.tmp", stem + "ffffffff.tmp", ".relvanta-notours.tmp", stem + "0123.tmp"};
    ASSERT_TRUE(isTemporaryOf(decoys[0], "out.txt"));
    for (const std::string& decoy : decoys)
        writeFile(folder.path(decoy), "the user's own");
    {
        OutputSlot slot;
        const OutputSlot::Reservation reservation(slot, path);
    }
    Names expected = decoys;
    expected.push_back(otherTemporary);
    expected.push_back("out.txt");
    std::ranges::sort(expected);
    EXPECT_EQ(namesIn(folder.path()), expected);
    for (const std::string& decoy : decoys)
        EXPECT_EQ(readFile(folder.path(decoy)), "the user's own") << decoy;
    EXPECT_EQ(readFile(path), "previous");
}

TEST(OutputSlot, AFileGivenTheRecordedTemporarysNameSinceIsNotRemoved)
{
    const OwnFolder folder;
    const std::string path = folder.path("out.txt");
    const std::string left = killedWhileWriting(folder, path, "out.txt");
    ASSERT_FALSE(left.empty());
    // Moved away, so that the new file cannot reuse its inode.
    fs::rename(folder.path(left), folder.path("moved"));
    writeFile(folder.path(left), "the user's own");
    {
        OutputSlot slot;
        const OutputSlot::Reservation reservation(slot, path);
    }
    EXPECT_EQ(readFile(folder.path(left)), "the user's own");
}

TEST(OutputSlot, AFileAtTheLocksNameIsUsedOnlyWhenItIsALock)
{
    struct Case {
        const char* what;
        std::string held; // what the file at the lock's name holds
        bool used;
    };
    const Case cases[] = {
        {"a killed run's lock before its first record", "", true},
        {"a killed run's lock", "relvanta output lock\n", true},
        {"the user's notes", "the user's notes\n", false},
        {"a lock's start without its line end", "relvanta output lock", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OwnFolder folder;
        const std::string path = folder.path("out.txt");
        const std::string lock = folder.path(lockOf("out.txt"));
        writeFile(lock, c.held);
        OutputSlot slot;
        if (c.used) {
            {
                const OutputSlot::Reservation reservation(slot, path);
            }
            EXPECT_EQ(namesIn(folder.path()), Names{});
            continue;
        }
        EXPECT_EQ(describe([&] { OutputSlot::Reservation reservation(slot, path); }),
                  "The lock file cannot be used (it holds something else): " + lock);
        EXPECT_EQ(readFile(lock), c.held);
        EXPECT_EQ(namesIn(folder.path()), Names{lockOf("out.txt")});
    }
}

TEST(OutputSlot, AFilePutInTheLocksPlaceDuringARunIsLeftThere)
{
    const OwnFolder folder;
    const std::string path = folder.path("out.txt");
    const std::string lock = folder.path(lockOf("out.txt"));
    {
        OutputSlot slot;
        const OutputSlot::Reservation reservation(slot, path);
        // A page written there by rename, as --report naming the lock does.
        writeFile(folder.path("page.html"), "<!DOCTYPE html>");
        fs::rename(folder.path("page.html"), lock);
    }
    EXPECT_EQ(readFile(lock), "<!DOCTYPE html>");
}

// A folder every user may look into, as a shared folder is.
class SharedFolder {
public:
    SharedFolder()
    {
        std::string pattern = fs::temp_directory_path().string() + "/relvanta-shared.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
        fs::permissions(path_, fs::perms(0755));
    }
    ~SharedFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    const std::string& path() const noexcept { return path_; }
    std::string path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// What another user may do with a file: run as nobody.
bool nobodyCanRead(const std::string& path)
{
    const std::string command = "runuser -u nobody -- cat '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(OutputSlot, TheTemporaryIsPrivateUntilItsContentIsComplete)
{
    struct Case {
        const char* what;
        std::optional<mode_t> mode; // the file's before the run; none when absent
    };
    const Case cases[] = {{"absent", std::nullopt}, {"0644", 0644}, {"0600", 0600}, {"0664", 0664}};
    const mode_t mask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SharedFolder folder;
        const std::string path = folder.path("out.txt");
        if (c.mode) {
            writeFile(path, "previous");
            ::chmod(path.c_str(), *c.mode);
        }
        OutputSlot slot;
        const OutputSlot::Reservation reservation(slot, path);
        slot.open(path);
        slot.writeLine(std::string(1 << 20, 'x'));
        const std::string temporary = folder.path(temporaryIn(folder.path(), "out.txt"));
        struct stat about { };
        ASSERT_EQ(::stat(temporary.c_str(), &about), 0);
        EXPECT_EQ(about.st_mode & 077, 0u) << std::oct << about.st_mode;
        if (::geteuid() == 0) {
            EXPECT_FALSE(nobodyCanRead(temporary));
        }
        slot.close();
        ASSERT_EQ(::stat(path.c_str(), &about), 0);
        EXPECT_EQ(about.st_mode & 07777, c.mode.value_or(0644)) << std::oct << about.st_mode;
        if (::geteuid() == 0) {
            EXPECT_EQ(nobodyCanRead(path), (c.mode.value_or(0644) & 04) != 0);
        }
    }
    ::umask(mask);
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
