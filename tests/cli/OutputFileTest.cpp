// The output file is replaced as a whole: one run at a time per file, a
// symbolic link followed to its target, the file's permissions kept, and a
// file or folder that may not be written refused at the write test.
#include "CliHarness.h"
#include "DictionarySql.h"
#include "FixtureText.h"
#include "FolderContents.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// Runs the extractor as a child process on SQLite databases and checks what becomes of the file
// named as its output. The tests share one path: build the database from SQL, prepare a folder and
// an output path, run, then compare the exit code and the file or messages left behind. The two
// tests with overlapping runs first take a reference text from an undisturbed run, so that a mixed
// or cut-off file shows as a difference. Refusals are expected to start with the constant here,
// followed by the reason and the path.
const std::string writeTestFailed = "Encountered the following error when trying to write schema file:\n\n";

// An import file older than the worked example's.
const std::string olderImportFile = "CREATE PK SALESDB.sa.table_gone\r\n  COLS (objid);\r\n\r\n";

// A dictionary whose run lasts long enough for a second run to meet it.
std::string bigDictionary()
{
    // The two arguments multiply to the number of relations: 40 times 5000 gives the 200000 that
    // the first test looks for in the saved line, so change them together.
    return dictionarySql({{{"0", "site"}}, {}, {"table_site"}}) + generatedRelationsSql(40, 5000);
}

// The file one run of relvanta-extract writes for the database, alone.
std::string referenceExtraction(const SqliteDatabase& db)
{
    // A folder of its own keeps this run clear of the path the tests contend for. The text is
    // returned as a string, so it outlives the folder.
    TestFolder folder;
    const CliResult result = runExtract(sqliteArguments(db.dsn(), folder.path("reference.txt")));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return readFile(folder.path("reference.txt"));
}

// The overlap is forced, not left to timing: wait until the first run's temporary appears, stop
// that run, let the second run end, then let the first go on.
TEST(TwoRuns, ASecondRunWhileTheFirstHoldsTheFileFailsAtItsWriteTest)
{
    SqliteDatabase db(bigDictionary());
    const std::string reference = referenceExtraction(db);
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    writeFile(output, olderImportFile);

    RunningExtract first(sqliteArguments(db.dsn(), output));
    // The lock file is made a moment before it is locked; a temporary of the
    // run's own is there only while the run holds the lock.
    ASSERT_TRUE(first.waitUntil([&] {
        // The folder is listed inside the predicate, so each call sees its present state.
        const Names names = namesIn(folder.path(""));
        return std::ranges::any_of(names, [](const std::string& name) { return isTemporaryOf(name, "out.txt"); });
    })) << "the first run never held the file";
    // The first run stands still holding the file while the second one runs.
    ASSERT_TRUE(first.freeze());
    // This call returns only when the second run has ended, and the first is resumed later. A
    // second run that waited for the lock would therefore not get out of here by itself.
    const CliResult second = runExtract(sqliteArguments(db.dsn(), output));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, writeTestFailed + "Another extraction is writing this file: " + output + "\n");
    EXPECT_EQ(second.out, "");
    // Read while the first run is still stopped: neither the refused run nor the half-done one may
    // have touched the named file.
    EXPECT_EQ(readFile(output), olderImportFile);

    // This has to come before finish(), as a stopped process cannot exit.
    first.resume();
    const CliResult result = first.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // rfind with position 0 tests for a prefix: it gives 0 when the output starts with this text
    // and npos otherwise.
    EXPECT_EQ(result.out.rfind("Saved to: " + output + " (200000 relationship statements", 0), 0u) << result.out;
    // Comparing down to a bool makes a failure print the note instead of two texts of 200000
    // statements.
    EXPECT_EQ(readFile(output) == reference, true) << "the file is the first run's whole output";
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"});
}

// Whether the process has the file open.
bool holdsOpen(qint64 pid, const std::string& file)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (fs::read_symlink(entry.path(), error) == file)
            return true;
    return false;
}

TEST(TwoRuns, ARunWritingInPlaceInAFolderWithoutALockKeepsOtherRunsOff)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root (another user's run)";
    SqliteDatabase db(bigDictionary());
    const std::string reference = referenceExtraction(db);
    TestFolder folder;
    // Nobody's own file in root's folder: no lock file can be made beside
    // it, so the run holds the file itself.
    ASSERT_EQ(::chmod(folder.path("").c_str(), 0755), 0);
    const std::string output = folder.path("out.txt");
    writeFile(output, olderImportFile);
    ASSERT_EQ(::chown(output.c_str(), 65534, 65534), 0);

    RunningExtract first(sqliteArguments(db.dsn(), output), {}, {}, FilePermissions::OrdinaryUser);
    ASSERT_TRUE(first.waitUntil([&] { return holdsOpen(first.pid(), output); })) << "the first run never held the file";
    ASSERT_TRUE(first.freeze());
    // Another run in place, and one that could replace the file (root's).
    for (const FilePermissions second : {FilePermissions::OrdinaryUser, FilePermissions::AsTheTest}) {
        SCOPED_TRACE(second == FilePermissions::AsTheTest ? "root's run" : "nobody's run");
        const CliResult result = runExtract(sqliteArguments(db.dsn(), output), {}, {}, second);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, writeTestFailed + "Another extraction is writing this file: " + output + "\n");
        EXPECT_EQ(readFile(output), olderImportFile);
        EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"}) << "the refused run leaves no lock";
    }
    first.resume();
    const CliResult result = first.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(output) == reference, true) << "the file is the first run's whole output";
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"});
}

// Whether the process is stopped (by SIGSTOP: state T).
bool isStopped(qint64 pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto end = stat.rfind(')');
    return end != std::string::npos && stat.compare(end + 1, 3, " T ") == 0;
}

TEST(InPlace, ASecondSignalWhileTheFileIsWrittenOverEndsTheRunWithWhatItHeldPutBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root (another user's run)";
    SqliteDatabase db(bigDictionary());
    TestFolder folder;
    // Nobody's own file in root's folder: written over in place.
    ASSERT_EQ(::chmod(folder.path("").c_str(), 0755), 0);
    const std::string output = folder.path("out.txt");
    writeFile(output, olderImportFile);
    ASSERT_EQ(::chown(output.c_str(), 65534, 65534), 0);
    struct stat before { };
    ASSERT_EQ(::stat(output.c_str(), &before), 0);

    // It stops itself with the new content written over the file, not yet
    // synced; both signals are then pending, and taken as it goes on.
    RunningExtract run(sqliteArguments(db.dsn(), output), {},
                       wrappedDriver({{"RELVANTA_FSYNC_STOPS", QString::fromStdString(output)}}),
                       FilePermissions::OrdinaryUser);
    ASSERT_TRUE(run.waitUntil([&] { return isStopped(run.pid()); })) << "the run never wrote the file over";
    ASSERT_NE(readFile(output), olderImportFile) << "stopped with the new content in the file";
    run.signal(SIGINT);
    run.signal(SIGTERM);
    run.resume();
    const CliResult result = run.finish();

    EXPECT_TRUE(result.exitCode == 128 + SIGINT || result.exitCode == 128 + SIGTERM) << result.exitCode;
    EXPECT_EQ(readFile(output), olderImportFile);
    struct stat after { };
    ASSERT_EQ(::stat(output.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"});
}

// Timing is left open here, so both outcomes are accepted: the runs follow each other and both
// save, or they overlap and one is refused.
TEST(TwoRuns, StartedTogetherTheyLeaveOneCompleteFile)
{
    SqliteDatabase db(bigDictionary());
    const std::string reference = referenceExtraction(db);
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    writeFile(output, olderImportFile);

    RunningExtract a(sqliteArguments(db.dsn(), output));
    RunningExtract b(sqliteArguments(db.dsn(), output));
    int saved = 0;
    // Both runs have ended before the loop body starts, because the list is built first, from left
    // to right.
    for (const CliResult& result : {a.finish(), b.finish()}) {
        if (result.exitCode == 0) {
            ++saved;
            EXPECT_EQ(result.err.find("Another extraction"), std::string::npos) << result.err;
            EXPECT_EQ(result.out.rfind("Saved to: " + output + " (", 0), 0u) << result.out;
        } else {
            // They overlapped: the later one met the earlier one's hold.
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, writeTestFailed + "Another extraction is writing this file: " + output + "\n");
            EXPECT_EQ(result.out, "");
        }
    }
    // The count is 2 when the runs did not meet and 1 when one was refused; 0 would mean that they
    // shut each other out.
    EXPECT_GE(saved, 1);
    EXPECT_EQ(readFile(output) == reference, true) << "the file is exactly one run's whole output";
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"});
}

TEST(OutputFile, ASymbolicLinkStaysALinkAndItsTargetGetsTheNewFile)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    // The second round has a dangling link, so the run must create the file at the place the link
    // names.
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "a link to a file" : "a link to a file not yet there");
        TestFolder folder;
        fs::create_directory(folder.path("real"));
        const std::string target = folder.path("real/target.txt");
        if (targetExists)
            writeFile(target, olderImportFile);
        const std::string link = folder.path("link.txt");
        // The link text is relative, so it is resolved from the folder holding the link, not from
        // the working directory of the run.
        fs::create_symlink("real/target.txt", link);

        const CliResult result = runExtract(sqliteArguments(db.dsn(), link));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out.rfind("Saved to: " + link + " (6 relationship statements, 4 primary-key statements)\n", 0),
                  0u)
            << result.out;
        // A new file renamed onto the link's own path would turn the link into a regular file and
        // fail here.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), fs::path("real/target.txt"));
        EXPECT_EQ(readFile(target), fixtureText("worked-example.txt"));
        EXPECT_EQ(namesIn(folder.path("")), (Names{"link.txt", "real"}));
        EXPECT_EQ(namesIn(folder.path("real")), Names{"target.txt"}) << "no temporary, no lock";
    }
}

TEST(OutputFile, TheFilesPermissionsAreKept)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    using fs::perms;
    // The modes are 0640, 0604 and 0600. A newly created file gets one mode from a given umask, so
    // it could not match all three by chance.
    for (const perms mode :
         {perms::owner_read | perms::owner_write | perms::group_read,
          perms::owner_read | perms::owner_write | perms::others_read, perms::owner_read | perms::owner_write}) {
        SCOPED_TRACE(static_cast<int>(mode));
        writeFile(output, olderImportFile);
        fs::permissions(output, mode);
        const CliResult result = runExtract(sqliteArguments(db.dsn(), output));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(output), fixtureText("worked-example.txt"));
        EXPECT_EQ(fs::status(output).permissions(), mode);
    }
}

// A folder that may not be written takes no new file, but a file in it that
// may be written is written in place.
TEST(OutputFile, WhatMayNotBeWrittenFailsTheWriteTestButAWritableFileInAReadOnlyFolderIsWrittenInPlace)
{
    if (!filePermissionsCanBeHonoured())
        GTEST_SKIP() << "root here may not drop the capabilities that let it write any file";
    SqliteDatabase db(fixtureText("worked-example.sql"));
    using fs::perms;
    const perms readOnly = perms::owner_read | perms::group_read | perms::others_read;
    const perms readOnlyFolder = readOnly | perms::owner_exec | perms::group_exec | perms::others_exec;
    struct Case {
        const char* what;
        bool fileExists;
        perms fileMode;
        perms folderMode;
        const char* before; // the message's text before and after the file's path, or
        const char* after;  // none for a run that saves
    };
    const Case cases[] = {
        {"a read-only file", true, readOnly, perms::owner_all, "Permission denied: ", ""},
        {"a writable file in a read-only folder, written in place", true, perms::owner_read | perms::owner_write,
         readOnlyFolder, nullptr, nullptr},
        {"a write-only file in a read-only folder", true, perms::owner_write, readOnlyFolder,
         "The file may be written but not read, so it cannot be written in place safely: ",
         ". Ask for read access to it, or write another file."},
        {"a new file in a read-only folder", false, perms::none, readOnlyFolder, "Permission denied: ", ""},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        const std::string files = folder.path("files");
        fs::create_directory(files);
        const std::string output = files + "/out.txt";
        if (c.fileExists) {
            writeFile(output, olderImportFile);
            fs::permissions(output, c.fileMode);
        }
        fs::permissions(files, c.folderMode);
        const CliResult result = runExtract(sqliteArguments(db.dsn(), output), {}, {}, FilePermissions::Honoured);
        fs::permissions(files, perms::owner_all);

        EXPECT_EQ(result.exitCode, c.before ? 1 : 0) << c.what;
        EXPECT_EQ(result.err, c.before ? writeTestFailed + c.before + output + c.after + "\n" : findingsLine(1))
            << c.what;
        EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1),
                  c.before ? "" : "Saved to: " + output + " (6 relationship statements, 4 primary-key statements)\n")
            << c.what;
        if (!c.before) {
            EXPECT_NE(result.out.find("removed  SALESDB.sa.table_gone\n"), std::string::npos)
                << c.what << ": the previous file was read whole before it was overwritten\n"
                << result.out;
        }
        EXPECT_EQ(namesIn(files), c.fileExists ? Names{"out.txt"} : Names{}) << c.what << ": no temporary, no lock";
        if (c.fileExists) {
            EXPECT_EQ(readFile(output), c.before ? olderImportFile : fixtureText("worked-example.txt")) << c.what;
            EXPECT_EQ(fs::status(output).permissions(), c.fileMode) << c.what;
        }
    }
}

} // namespace
