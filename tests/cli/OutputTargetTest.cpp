// What relvanta-extract makes of output targets an operator of nightly jobs
// and shared folders meets: pipes and logs reached through /dev/stdout,
// FIFOs, link loops, long names, other users' files, locks and folders,
// attributes, bind mounts, and runs killed while they write.
#include "CliHarness.h"
#include "FixtureText.h"
#include "FolderContents.h"
#include "SqliteDatabase.h"
#include "DictionarySql.h"
#include "PrivateOdbcIni.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

const std::string writeTestFailed = "Encountered the following error when trying to write schema file:\n\n";
const std::string olderImportFile = "CREATE PK SALESDB.sa.table_gone\r\n  COLS (objid);\r\n\r\n";

std::string savedLine(const std::string& output)
{
    return "Saved to: " + output + " (6 relationship statements, 4 primary-key statements)\n";
}

struct Ownership {
    uid_t user;
    gid_t group;
    mode_t mode;
    bool operator==(const Ownership&) const = default;
};

Ownership ownershipOf(const std::string& path)
{
    struct stat about { };
    if (::stat(path.c_str(), &about) != 0)
        return {};
    return {about.st_uid, about.st_gid, about.st_mode & 07777};
}

std::string attribute(const std::string& path, const char* name)
{
    std::string value(256, '\0');
    const ssize_t length = ::getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return value;
}

// A POSIX access ACL as the kernel stores it: owner rw-, user nobody r--,
// group r--, mask r--, others ---.
std::string nobodyMayReadAcl()
{
    std::string acl;
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    };
    put(2, 4); // version
    entry(0x01, 6, 0xffffffff);
    entry(0x02, 4, 65534);
    entry(0x04, 4, 0xffffffff);
    entry(0x10, 4, 0xffffffff);
    entry(0x20, 0, 0xffffffff);
    return acl;
}

// One output target: how it is made, how the run is made to meet it, and
// what it must come to.
struct Target {
    const char* what;
    bool needsRoot;
    // Makes the target in the folder; returns the --output path, or an
    // empty text to skip the case with `skip` said.
    std::function<std::string(const TestFolder&, std::string& skip)> make;
    FilePermissions permissions;
    int exitCode;
    // The expected standard error, from the --output path.
    std::function<std::string(const TestFolder&, const std::string&)> err;
    // The folder's names afterwards.
    Names names;
    // Anything else that must hold afterwards.
    std::function<void(const TestFolder&, const std::string&)> check;
};

// What a saved run of the worked example says on standard error.
const std::string findingLine = "1 finding in the dictionary: relvanta-extract --check lists them\n";

std::string savedErr(const TestFolder&, const std::string&)
{
    return findingLine;
}

void savedWithTheWorkedExample(const TestFolder&, const std::string& output)
{
    EXPECT_EQ(readFile(output), fixtureText("worked-example.txt"));
}

void unchanged(const TestFolder& folder, const std::string&)
{
    EXPECT_EQ(readFile(folder.path("out.txt")), olderImportFile);
}

std::string existingOut(const TestFolder& folder, std::string&)
{
    writeFile(folder.path("out.txt"), olderImportFile);
    return folder.path("out.txt");
}

const std::string longName = std::string(246, 'n') + ".txt";

// A file the run may write but not replace as it is, in a folder of
// `folder`'s ownership and mode: written in place. The run's temporary
// folder is one of nobody's own, left empty.
Target inPlace(const char* what, Ownership folderIs, Ownership fileIs, FilePermissions permissions)
{
    return {what,
            true,
            [folderIs, fileIs](const TestFolder& folder, std::string& skip) {
                const std::string output = existingOut(folder, skip);
                fs::create_hard_link(output, folder.path("other-name.txt"));
                fs::create_directory(folder.path("tmp"));
                EXPECT_EQ(::chown(folder.path("tmp").c_str(), 65534, 65534), 0);
                EXPECT_EQ(::chown(output.c_str(), fileIs.user, fileIs.group), 0);
                EXPECT_EQ(::chmod(output.c_str(), fileIs.mode), 0);
                EXPECT_EQ(::chown(folder.path("").c_str(), folderIs.user, folderIs.group), 0);
                EXPECT_EQ(::chmod(folder.path("").c_str(), folderIs.mode), 0);
                return output;
            },
            permissions,
            0,
            savedErr,
            {"other-name.txt", "out.txt", "tmp"},
            [fileIs](const TestFolder& folder, const std::string& output) {
                savedWithTheWorkedExample(folder, output);
                EXPECT_EQ(readFile(folder.path("other-name.txt")), fixtureText("worked-example.txt"))
                    << "the same file, not another in its place";
                EXPECT_EQ(ownershipOf(output), fileIs);
                EXPECT_EQ(namesIn(folder.path("tmp")), Names{}) << "nothing of ours in the temporary folder";
            }};
}

Target inPlace(const char* what, mode_t folderMode, Ownership fileIs, FilePermissions permissions)
{
    return inPlace(what, {0, 0, folderMode}, fileIs, permissions);
}

// A lock file that is not a regular file is refused, named, and left alone.
Target oddLock(const char* what, const std::string& wrong, void (*makeLock)(const std::string&))
{
    return {what,
            false,
            [makeLock](const TestFolder& folder, std::string& skip) {
                makeLock(folder.path(lockOf("out.txt")));
                return existingOut(folder, skip);
            },
            FilePermissions::AsTheTest,
            1,
            [wrong](const TestFolder& folder, const std::string&) {
                return writeTestFailed + "The lock file cannot be used (" + wrong +
                       "): " + folder.path(lockOf("out.txt")) + "\n";
            },
            {lockOf("out.txt"), "out.txt"},
            unchanged};
}

std::vector<Target> targets()
{
    return {
        {"a symbolic-link loop",
         false,
         [](const TestFolder& folder, std::string&) {
             fs::create_symlink("loop2", folder.path("loop1"));
             fs::create_symlink("loop1", folder.path("loop2"));
             return folder.path("loop1");
         },
         FilePermissions::AsTheTest,
         1,
         [](const TestFolder&, const std::string& output) {
             return writeTestFailed + "Too many levels of symbolic links: " + output + "\n";
         },
         {"loop1", "loop2"},
         [](const TestFolder& folder, const std::string&) { EXPECT_TRUE(fs::is_symlink(folder.path("loop1"))); }},
        {"a 250-byte name",
         false,
         [](const TestFolder& folder, std::string&) {
             writeFile(folder.path(longName), olderImportFile);
             return folder.path(longName);
         },
         FilePermissions::AsTheTest,
         0,
         savedErr,
         {longName},
         savedWithTheWorkedExample},
        {"a FIFO without a reader",
         false,
         [](const TestFolder& folder, std::string&) {
             ::mkfifo(folder.path("fifo").c_str(), 0600);
             return folder.path("fifo");
         },
         FilePermissions::AsTheTest,
         1,
         [](const TestFolder&, const std::string& output) {
             return writeTestFailed + "No program is reading the pipe: " + output + "\n";
         },
         {"fifo"},
         nullptr},
        {"a lock that is a dangling symbolic link",
         false,
         [](const TestFolder& folder, std::string& skip) {
             fs::create_directory(folder.path("elsewhere"));
             fs::create_symlink(folder.path("elsewhere/created"), folder.path(lockOf("out.txt")));
             return existingOut(folder, skip);
         },
         FilePermissions::AsTheTest,
         1,
         [](const TestFolder& folder, const std::string&) {
             return writeTestFailed +
                    "The lock file cannot be used (it is a symbolic link): " + folder.path(lockOf("out.txt")) + "\n";
         },
         {lockOf("out.txt"), "elsewhere", "out.txt"},
         [](const TestFolder& folder, const std::string& output) {
             unchanged(folder, output);
             EXPECT_EQ(namesIn(folder.path("elsewhere")), Names{}) << "nothing made where the link points";
         }},
        oddLock("a lock that is a folder", "it is a folder",
                [](const std::string& lock) { fs::create_directory(lock); }),
        oddLock("a lock that is a FIFO", "it is not a regular file",
                [](const std::string& lock) { ::mkfifo(lock.c_str(), 0600); }),
        {"a file with a second hard link",
         false,
         [](const TestFolder& folder, std::string& skip) {
             const std::string output = existingOut(folder, skip);
             fs::create_hard_link(output, folder.path("other-name.txt"));
             return output;
         },
         FilePermissions::AsTheTest,
         0,
         savedErr,
         {"other-name.txt", "out.txt"},
         [](const TestFolder& folder, const std::string& output) {
             savedWithTheWorkedExample(folder, output);
             EXPECT_EQ(readFile(folder.path("other-name.txt")), olderImportFile) << "the other name keeps the old file";
         }},
        {"another user's 0644 lock, left behind",
         true,
         [](const TestFolder& folder, std::string& skip) {
             if (!filePermissionsCanBeHonoured())
                 skip = "root here may not drop the capabilities that let it write any file";
             writeFile(folder.path(lockOf("out.txt")), "");
             EXPECT_EQ(::chown(folder.path(lockOf("out.txt")).c_str(), 65534, 65534), 0);
             ::chmod(folder.path(lockOf("out.txt")).c_str(), 0644);
             return existingOut(folder, skip);
         },
         FilePermissions::Honoured,
         0,
         savedErr,
         {"out.txt"},
         savedWithTheWorkedExample},
        {"another user's file, as root",
         true,
         [](const TestFolder& folder, std::string& skip) {
             const std::string output = existingOut(folder, skip);
             EXPECT_EQ(::chown(output.c_str(), 65534, 65534), 0);
             ::chmod(output.c_str(), 0640);
             return output;
         },
         FilePermissions::AsTheTest,
         0,
         savedErr,
         {"out.txt"},
         [](const TestFolder& folder, const std::string& output) {
             savedWithTheWorkedExample(folder, output);
             EXPECT_EQ(ownershipOf(output), (Ownership{65534, 65534, 0640})) << "its owner can still read it";
         }},
        {"extended attributes and an ACL",
         false,
         [](const TestFolder& folder, std::string& skip) {
             const std::string output = existingOut(folder, skip);
             if (::setxattr(output.c_str(), "user.relvanta.note", "kept", 4, 0) != 0)
                 skip = "this file system takes no user extended attributes";
             const std::string acl = nobodyMayReadAcl();
             if (::setxattr(output.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
                 skip = "this file system takes no POSIX ACLs";
             return output;
         },
         FilePermissions::AsTheTest,
         0,
         savedErr,
         {"out.txt"},
         [](const TestFolder& folder, const std::string& output) {
             savedWithTheWorkedExample(folder, output);
             EXPECT_EQ(attribute(output, "user.relvanta.note"), "kept");
             EXPECT_EQ(attribute(output, "system.posix_acl_access"), nobodyMayReadAcl());
         }},
        // Files that may be written but not replaced as they are: written
        // in place, the same file (a second hard link, or the bind mount's
        // source, sees the new content), its owner, group and mode kept.
        {"a bind-mounted file, written in place",
         true,
         [](const TestFolder& folder, std::string& skip) {
             writeFile(folder.path("source.txt"), olderImportFile);
             const std::string output = existingOut(folder, skip);
             if (::mount(folder.path("source.txt").c_str(), output.c_str(), nullptr, MS_BIND, nullptr) != 0)
                 skip = "no bind mount here";
             return output;
         },
         FilePermissions::AsTheTest,
         0,
         savedErr,
         {"out.txt", "source.txt"},
         [](const TestFolder& folder, const std::string& output) {
             savedWithTheWorkedExample(folder, output);
             EXPECT_EQ(readFile(folder.path("source.txt")), fixtureText("worked-example.txt"));
             ::umount(output.c_str());
         }},
        inPlace("nobody's own 0644 file in root's 0755 folder", 0755, {65534, 65534, 0644},
                FilePermissions::OrdinaryUser),
        inPlace("another user's group-writable file in a shared setgid folder, by a member of its group",
                {0, sharedGroup, 02775}, {1, sharedGroup, 0664}, FilePermissions::OrdinaryUser),
        inPlace("another user's 0666 file in a sticky folder", 01777, {0, 0, 0666}, FilePermissions::AnotherUser),
        inPlace("another user's 0666 file, not as root", 0777, {0, 0, 0666}, FilePermissions::AnotherUser),
        {"nobody's own file in root's folder, with a temporary folder nobody may write",
         true,
         [](const TestFolder& folder, std::string& skip) {
             const std::string output = existingOut(folder, skip);
             fs::create_directory(folder.path("tmp"));
             EXPECT_EQ(::chown(output.c_str(), 65534, 65534), 0);
             EXPECT_EQ(::chmod(folder.path("").c_str(), 0755), 0);
             return output;
         },
         FilePermissions::OrdinaryUser,
         1,
         [](const TestFolder&, const std::string& output) {
             return writeTestFailed +
                    "The file is written in place, and no temporary file for it can be made beside it or in the "
                    "temporary folder (Permission denied): " +
                    output + ". Set TMPDIR to a folder you may write.\n";
         },
         {"out.txt", "tmp"},
         unchanged},
    };
}

TEST(OutputTargets, EachEndsSavedWithWhatTheFileHadOrRefusedWithTheFileAsItWas)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    for (const Target& target : targets()) {
        SCOPED_TRACE(target.what);
        if (target.needsRoot && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << target.what << ": needs root (other users' files, mounts)\n";
            continue;
        }
        TestFolder folder;
        std::string skip;
        const std::string output = target.make(folder, skip);
        if (!skip.empty()) {
            std::cout << "[ SKIPPED  ] " << target.what << ": " << skip << "\n";
            continue;
        }
        QProcessEnvironment environment;
        if (fs::is_directory(folder.path("tmp")))
            environment.insert("TMPDIR", folder.qpath("tmp"));
        const CliResult result = runExtract(sqliteArguments(db.dsn(), output), {}, environment, target.permissions);
        EXPECT_EQ(result.exitCode, target.exitCode) << result.err;
        EXPECT_EQ(result.err, target.err(folder, output));
        // A file that was there is followed by the summary of the changes.
        EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), target.exitCode == 0 ? savedLine(output) : "");
        EXPECT_EQ(namesIn(folder.path("")), target.names) << "nothing else of ours is left";
        if (target.check)
            target.check(folder, output);
    }
}

// Runs relvanta-extract with its standard output on `log`, opened as a shell
// opens it for ">>" (appending) or ">" (truncating).
CliResult runOntoLog(const QStringList& arguments, const std::string& log, QIODevice::OpenMode mode)
{
    PrivateOdbcIni::instance();
    QProcess process;
    process.setStandardOutputFile(QString::fromStdString(log), mode);
    process.start(QStringLiteral(RELVANTA_EXTRACT), arguments);
    CliResult result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "relvanta-extract did not end";
        return result;
    }
    result.exitCode = process.exitCode();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

TEST(OutputTargets, StandardOutputIsWrittenWhereItStandsAndALogIsAddedTo)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    const std::string file = fixtureText("worked-example.txt");
    for (const char* output : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(output);
        const CliResult piped = runExtract(sqliteArguments(db.dsn(), output));
        EXPECT_EQ(piped.exitCode, 0) << piped.err;
        EXPECT_EQ(piped.out, file) << "a pipe gets the file once, and nothing else";
        EXPECT_NE(piped.err.find(savedLine(output)), std::string::npos) << "what the run says goes with its messages";

        for (const QIODevice::OpenMode mode : {QIODevice::Append, QIODevice::Truncate}) {
            SCOPED_TRACE(mode == QIODevice::Append ? ">> log" : "> log");
            TestFolder folder;
            const std::string log = folder.path("cron.log");
            writeFile(log, "earlier line\n");
            const CliResult logged = runOntoLog(sqliteArguments(db.dsn(), output), log, mode);
            EXPECT_EQ(logged.exitCode, 0) << logged.err;
            EXPECT_EQ(readFile(log), (mode == QIODevice::Append ? "earlier line\n" : "") + file)
                << "the log is never replaced";
            EXPECT_NE(logged.err.find(savedLine(output)), std::string::npos) << logged.err;
            EXPECT_EQ(namesIn(folder.path("")), Names{"cron.log"});
        }
    }
}

TEST(OutputTargets, AFileReachedThroughAnotherProcesssDescriptorIsAddedTo)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    TestFolder folder;
    const std::string log = folder.path("job.log");
    writeFile(log, "earlier line\n");
    // This test process holds the log open; the run reaches it through
    // the test's descriptor, not its own.
    const int held = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string output = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(held);
    const CliResult result = runExtract(sqliteArguments(db.dsn(), output));
    ::close(held);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, savedLine(output));
    EXPECT_EQ(readFile(log), "earlier line\n" + fixtureText("worked-example.txt"));
    EXPECT_EQ(namesIn(folder.path("")), Names{"job.log"});
}

TEST(OutputTargets, AFifoWithAReaderGetsTheWholeFileOnce)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    TestFolder folder;
    const std::string fifo = folder.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader as `cat fifo` is, there before the run: it reads until the
    // first end of file, so a write test that opened and closed the FIFO
    // would leave it with nothing. (Linux reports the hang-up only once a
    // writer has come.)
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::future<std::string> read = std::async(std::launch::async, [reader] {
        std::string text;
        char block[4096];
        for (pollfd ready{reader, POLLIN, 0}; ::poll(&ready, 1, 30000) > 0;) {
            const ssize_t got = ::read(reader, block, sizeof block);
            if (got > 0)
                text.append(block, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EAGAIN)
                break;
        }
        ::close(reader);
        return text;
    });
    const CliResult result = runExtract(sqliteArguments(db.dsn(), fifo));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, savedLine(fifo));
    EXPECT_EQ(read.get(), fixtureText("worked-example.txt"));
    EXPECT_EQ(namesIn(folder.path("")), Names{"fifo"});
}

TEST(OutputTargets, RunsKilledWhileWritingLeaveNothingOnceARunSucceeds)
{
    // 200,000 relations: writing lasts long enough to be caught.
    SqliteDatabase db(dictionarySql({{{"0", "site"}}, {}, {"table_site"}}) + generatedRelationsSql(40, 5000));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    writeFile(output, olderImportFile);
    const auto writing = [&] {
        for (const std::string& name : namesIn(folder.path(""))) {
            std::error_code error;
            if (isTemporaryOf(name, "out.txt") && fs::file_size(folder.path(name), error) > 0)
                return true;
        }
        return false;
    };
    for (int run = 0; run < 3; ++run) {
        RunningExtract killed(sqliteArguments(db.dsn(), output));
        ASSERT_TRUE(killed.waitUntil(writing)) << "the run never wrote";
        killed.signal(SIGKILL);
        // The run ends here, killed; what it leaves is the next run's to clear.
    }
    EXPECT_EQ(readFile(output), olderImportFile);
    const CliResult good = runExtract(sqliteArguments(db.dsn(), output));
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"}) << "no temporary of a killed run is left";
}

TEST(OutputTargets, TheReportAndTheFileNeverReachOneFileOrStream)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    writeFile(output, olderImportFile);
    fs::create_hard_link(output, folder.path("hard.txt"));
    fs::create_symlink("out.txt", folder.path("soft.txt"));
    fs::create_symlink("new.txt", folder.path("dangling.txt"));
    fs::create_directory(folder.path("sub"));
    const std::pair<std::string, std::string> cases[] = {
        {output, folder.path("hard.txt")},       {output, folder.path("soft.txt")},
        {output, folder.path("sub/../out.txt")}, {folder.path("new.txt"), folder.path("dangling.txt")},
        {"/dev/stdout", "/dev/stdout"},          {"/dev/stdout", "/dev/fd/1"},
        {"/proc/self/fd/1", "/dev/stdout"},
    };
    const Names before = namesIn(folder.path(""));
    for (const auto& [file, report] : cases) {
        SCOPED_TRACE(file + " and " + report);
        const CliResult result =
            runExtract(sqliteArguments(db.dsn(), file) << "--report" << QString::fromStdString(report));
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(result.err, "--report and --output name the same file: " + report + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readFile(output), olderImportFile);
        EXPECT_EQ(namesIn(folder.path("")), before);
    }
}

TEST(OutputTargets, APageOnStandardOutputIsThePageAlone)
{
    SqliteDatabase db(fixtureText("worked-example.sql"));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const CliResult result = runExtract(sqliteArguments(db.dsn(), output) << "--report"
                                                                          << "/dev/stdout");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind("<!DOCTYPE html>", 0), 0u) << result.out.substr(0, 200);
    EXPECT_EQ(result.out.find("Saved to:"), std::string::npos);
    EXPECT_EQ(result.out.find("Report:"), std::string::npos);
    EXPECT_NE(result.err.find(savedLine(output)), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Report: /dev/stdout\n"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(output), fixtureText("worked-example.txt"));
}

TEST(OutputTargets, AFileSizeLimitIsAWriteErrorWithTheFileAsItWas)
{
    // Some 1 MB of statements against a limit of 128 KB, which the database's
    // own sort, in memory, does not meet.
    SqliteDatabase db(dictionarySql({{{"0", "site"}}, {}, {"table_site"}}) + generatedRelationsSql(10, 1000));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    writeFile(output, olderImportFile);
    PrivateOdbcIni::instance();
    QProcess process;
    process.setChildProcessModifier([] {
        const rlimit limit{128 * 1024, 128 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(RELVANTA_EXTRACT), sqliteArguments(db.dsn(), output));
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "killed by SIGXFSZ";
    EXPECT_EQ(process.exitCode(), 1) << err;
    EXPECT_EQ(err, extractionFailure("File too large", output)) << err;
    EXPECT_EQ(readFile(output), olderImportFile);
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"}) << "neither the lock nor the temporary is left";
}

TEST(OutputTargets, AFileWrittenInPlaceThatCannotBeCompletedKeepsWhatItHeld)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root (another user's run, a small disk)";
    // Some 1 MB of statements, written as nobody over nobody's own file in
    // root's folder.
    SqliteDatabase db(dictionarySql({{{"0", "site"}}, {}, {"table_site"}}) + generatedRelationsSql(10, 1000));
    struct Case {
        const char* what;
        bool smallDisk; // the file on a disk with room for 64 KB
        rlim_t sizeLimit;
        const char* reason;
    };
    const Case cases[] = {
        {"a disk that fills up while the file is overwritten", true, RLIM_INFINITY, "No space left on device"},
        {"a file size limit the temporary meets", false, 128 * 1024, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SmallDisk disk;
        TestFolder folder;
        if (c.smallDisk && !disk.mounted()) {
            std::cout << "[ SKIPPED  ] " << c.what << ": no tmpfs can be mounted here\n";
            continue;
        }
        const std::string files = c.smallDisk ? disk.folder() : folder.path("files");
        fs::create_directories(files);
        ASSERT_EQ(::chmod(files.c_str(), 0755), 0);
        const std::string output = files + "/out.txt";
        writeFile(output, olderImportFile);
        ASSERT_EQ(::chown(output.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(output.c_str(), 0644), 0);
        const std::string temporaries = folder.path("tmp");
        fs::create_directory(temporaries);
        ASSERT_EQ(::chown(temporaries.c_str(), 65534, 65534), 0);

        PrivateOdbcIni::instance();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", QString::fromStdString(temporaries));
        environment.insert("ODBCINI", QString::fromStdString(ordinaryUserOdbcIni()));
        process.setProcessEnvironment(environment);
        const rlim_t limit = c.sizeLimit;
        process.setChildProcessModifier([limit] {
            const rlimit size{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &size);
            becomeOrdinaryUser();
        });
        process.start(QStringLiteral(RELVANTA_EXTRACT), sqliteArguments(db.dsn(), output));
        ASSERT_TRUE(process.waitForFinished(60000));
        const std::string err = process.readAllStandardError().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1) << err;
        EXPECT_EQ(err, extractionFailure(c.reason, output));
        EXPECT_EQ(readFile(output), olderImportFile);
        EXPECT_EQ(ownershipOf(output), (Ownership{65534, 65534, 0644}));
        EXPECT_EQ(namesIn(files), Names{"out.txt"}) << "neither a lock nor a temporary beside it";
        EXPECT_EQ(namesIn(temporaries), Names{}) << "nothing of ours in the temporary folder";
    }
}

TEST(OutputTargets, AFileThatCannotBePutBackAsItWasNamesWhereBothContentsAre)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root (another user's run, a small disk)";
    const SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    SqliteDatabase db(dictionarySql({{{"0", "site"}}, {}, {"table_site"}}) + generatedRelationsSql(10, 1000));
    TestFolder folder;
    const CliResult reference = runExtract(sqliteArguments(db.dsn(), folder.path("reference.txt")));
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    // A sparse file of 1 MB on a disk of 64 KB, nobody's own in root's
    // folder: written over in place, the disk fills up, and what it held
    // (its hole as zeros) no longer fits either.
    ASSERT_EQ(::chmod(disk.folder().c_str(), 0755), 0);
    const std::string output = disk.path("out.txt");
    writeFile(output, olderImportFile);
    fs::resize_file(output, 1 << 20);
    const std::string held = readFile(output);
    ASSERT_EQ(::chown(output.c_str(), 65534, 65534), 0);
    const std::string temporaries = folder.path("tmp");
    fs::create_directory(temporaries);
    ASSERT_EQ(::chown(temporaries.c_str(), 65534, 65534), 0);
    QProcessEnvironment environment;
    environment.insert("TMPDIR", QString::fromStdString(temporaries));

    const CliResult result =
        runExtract(sqliteArguments(db.dsn(), output), {}, environment, FilePermissions::OrdinaryUser);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const Names kept = namesIn(temporaries);
    ASSERT_EQ(kept.size(), 2u) << result.err;
    const std::string previous = temporaries + "/" + kept[1];
    const std::string written = temporaries + "/" + kept[0];
    EXPECT_EQ(kept[1].rfind("relvanta-previous-", 0), 0u);
    EXPECT_EQ(kept[0].rfind("relvanta-new-", 0), 0u);
    EXPECT_EQ(result.err, "The previous file is not an import file, so no changes are shown: " + output +
                              "\nThe schema extraction did not finish:\n\nThe file could not be written (No space left "
                              "on device), nor what it held put back (No space left on device): " +
                              output + ". What it held is in " + previous + ", the new content in " + written +
                              ".\n\nThe file is not as it was: what it held is kept where it says above.\nNot saved: " +
                              output + "\n");
    EXPECT_EQ(readFile(previous) == held, true) << "what the file held, whole";
    EXPECT_EQ(readFile(written) == readFile(folder.path("reference.txt")), true) << "the new content, whole";
    for (const std::string& copy : {previous, written})
        EXPECT_EQ(ownershipOf(copy), (Ownership{65534, 65534, 0600})) << copy << " is nobody's alone";
    EXPECT_EQ(namesIn(disk.folder()), Names{"out.txt"}) << "no lock, no temporary";
}

} // namespace
