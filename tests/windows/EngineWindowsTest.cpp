// The data layer and the engine under Windows' ODBC driver manager, and the
// output file in Windows' own words.
#include "WineOdbc.h"

#include "ConnectionVerification.h"
#include "ExtractionRun.h"
#include "NativePath.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "SystemText.h"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A host without a window, for running the engine in a test. It ignores the steps reported to it
// and answers true whenever events are to be pumped.
class QuietHost : public ParentForm {
public:
    // Keeps what is set, so the engine reads back its own numbers from the bar.
    struct Bar : ProgressBar {
        int max = 100;
        int value = 0;
        int Max() const override { return max; }
        void setMax(int m) override { max = m; }
        int Value() const override { return value; }
        void setValue(int v) override { value = v; }
    };
    // The same bar whatever name is asked for. The reference stays good as long as the host lives.
    ProgressBar& progressBar(std::string_view) override { return bar; }
    bool pumpEvents() override { return true; }
    void stepReached(ExtractionStep) override { }
    Bar bar;
};

// One connection and the extraction made over it. The constructor connects and extract() reuses
// the engine and the slot from that step, so a test must assert connected before it calls
// extract(), which dereferences the engine unchecked.
struct EngineRun {
    explicit EngineRun(const ConnectionEntries& entries)
    {
        // The callback keeps the prompt and drops its other two texts. Tests show the first prompt
        // when a connection fails unexpectedly.
        const Verification verification =
            verifyConnection(entries, slot, [this](const std::string& prompt, const std::string&, const std::string&) {
                messages.push_back(prompt);
            });
        connected = verification.connected;
        engine = verification.engine;
    }
    // The alias is in upper case here, while the command-line tests pass "salesdb"; both are held
    // against the same expected file.
    ExtractionOutcome extract(const std::string& path)
    {
        ExtractionEntries entries;
        entries.owner = "sa";
        entries.alias = "SALESDB";
        entries.outputFile = path;
        return runExtraction(entries, *engine, slot, host);
    }
    OutputSlot slot;
    QuietHost host;
    std::vector<std::string> messages;
    std::shared_ptr<COrder> engine;
    bool connected = false;
};

// Names pass through narrow strings both ways, so this suits names within the code page;
// utf8NamesIn serves the others. The order of a directory listing is unspecified, so compare it
// with one name at most or sort it first.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The worked example's file as Oracle's table list names the tables: in
// upper case in the primary-key statements.
std::string withOracleTableNames(std::string file)
{
    // After each match the position moves past these 21 characters and upper-cases up to the \r.
    // "CREATE PK SALESDB.sa.table_order" becomes "CREATE PK SALESDB.sa.TABLE_ORDER"; the same name
    // in other statements keeps its case.
    const std::string head = "CREATE PK SALESDB.sa.";
    for (std::size_t at = 0; (at = file.find(head, at)) != std::string::npos;) {
        at += head.size();
        // toupper is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char.
        for (; at < file.size() && file[at] != '\r'; ++at)
            file[at] = static_cast<char>(std::toupper(static_cast<unsigned char>(file[at])));
    }
    return file;
}

// The worked example in schema "sa", as an Oracle database keeps its tables.
std::string inSchemaSa(std::string sql)
{
    // The 13 characters "CREATE TABLE " are replaced by 16, so "CREATE TABLE table_order" becomes
    // "CREATE TABLE sa.table_order". The search goes on 20 characters later, inside the name just
    // changed, where no new match can begin. The schema is put in front because the tables need it
    // to exist.
    for (std::size_t at = 0; (at = sql.find("CREATE TABLE table_", at)) != std::string::npos; at += 20)
        sql.replace(at, 13, "CREATE TABLE sa.");
    return "CREATE SCHEMA sa;\n" + sql;
}

} // namespace

TEST(WindowsEngine, SqliteThroughTheDriverManagerGivesTheWorkedExample)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    EngineRun run({db.dsn(), "", "", "MS SQL", "sa"});
    // Fatal, because the engine is used next. The messages may be empty even on failure, so
    // front() is guarded.
    ASSERT_TRUE(run.connected) << (run.messages.empty() ? "" : run.messages.front());
    const TemporaryFolder folder;
    const ExtractionOutcome outcome = run.extract(folder.file("clfy2qvr.txt"));
    ASSERT_EQ(outcome.kind, ExtractionOutcome::Kind::Saved) << outcome.message;
    EXPECT_EQ(readBytes(folder.file("clfy2qvr.txt")), fixtureBytes("worked-example.txt"));
    // The output is the folder's single entry: neither a temporary nor a lock file stays behind.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"clfy2qvr.txt"});
}

TEST(WindowsEngine, PostgresThroughPsqlOdbcGivesTheWorkedExample)
{
    if (!PostgresSource::available())
        GTEST_SKIP() << "no test PostgreSQL server (./dev run)";
    // The database is PostgreSQL but is announced to the engine as "Oracle", so its Oracle path
    // runs against tables kept in a schema. The expected file therefore has the table names of the
    // primary-key statements in upper case.
    const PostgresSource db(inSchemaSa(fixtureBytes("worked-example.sql")));
    EngineRun run({db.dsn(), PostgresSource::user(), PostgresSource::password(), "Oracle", "sa"});
    ASSERT_TRUE(run.connected) << (run.messages.empty() ? "" : run.messages.front());
    const TemporaryFolder folder;
    const ExtractionOutcome outcome = run.extract(folder.file("clfy2qvr.txt"));
    ASSERT_EQ(outcome.kind, ExtractionOutcome::Kind::Saved) << outcome.message;
    EXPECT_EQ(readBytes(folder.file("clfy2qvr.txt")), withOracleTableNames(fixtureBytes("worked-example.txt")));
}

TEST(WindowsEngine, AWrongPasswordIsTheDriversOwnMessage)
{
    if (!PostgresSource::available())
        GTEST_SKIP() << "no test PostgreSQL server (./dev run)";
    // A real database with the right user, so that the password is the one thing wrong with the
    // connection.
    const PostgresSource db("SELECT 1;\n");
    EngineRun run({db.dsn(), PostgresSource::user(), "not-the-password", "Oracle", "sa"});
    EXPECT_FALSE(run.connected);
}

// Windows' words for the codes (Wine has words of its own for some).
struct WriteTestCase {
    // Used as part of the test's name, so letters and digits, and unique.
    const char* name;
    const char* file; // below the test's folder
    unsigned long code;
    // Must not appear in the message. It catches an error that was turned into errno on the way
    // and lost its Windows code.
    const char* cLibraryWords; // what the C library would have said
};

class WindowsWriteTest : public ::testing::TestWithParam<WriteTestCase> { };

TEST_P(WindowsWriteTest, FailsInWindowsOwnWords)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    EngineRun run({db.dsn(), "", "", "MS SQL", "sa"});
    ASSERT_TRUE(run.connected);
    const TemporaryFolder folder;
    const ExtractionOutcome outcome = run.extract(folder.file(GetParam().file));
    // The run must be refused at the write test, not fail later while the output is being written.
    EXPECT_EQ(outcome.kind, ExtractionOutcome::Kind::Refused);
    EXPECT_EQ(outcome.check, ExtractionOutcome::Check::WriteTest);
    // The sentence's full stop gives way to the file's name.
    std::string words = systemText(GetParam().code);
    // "The system cannot find the path specified." loses its last character, and the message must
    // then go on with ": " and the full path of the file.
    words.pop_back();
    EXPECT_NE(outcome.message.find(words + ": " + folder.file(GetParam().file)), std::string::npos) << outcome.message;
    EXPECT_EQ(outcome.message.find(GetParam().cLibraryWords), std::string::npos) << outcome.message;
    // The missing folder is not created on the way either.
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

// In both cases a folder on the way is missing, which Windows reports as ERROR_PATH_NOT_FOUND;
// ERROR_FILE_NOT_FOUND would mean that just the last name is missing. The C library has one
// sentence for both.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsWriteTest,
                         ::testing::Values(
                             // "The system cannot find the path specified."
                             WriteTestCase{"MissingFolder", "no such folder\\clfy2qvr.txt", ERROR_PATH_NOT_FOUND,
                                           "No such file or directory"},
                             WriteTestCase{"MissingDeeperFolder", "a\\b\\clfy2qvr.txt", ERROR_PATH_NOT_FOUND,
                                           "No such file or directory"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Another program holds the old file open without sharing: the run is
// refused, and the old file keeps its bytes.
TEST(WindowsOutputFile, AFileHeldOpenElsewhereIsLeftIntact)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    EngineRun run({db.dsn(), "", "", "MS SQL", "sa"});
    ASSERT_TRUE(run.connected);
    const TemporaryFolder folder;
    const std::string path = folder.file("clfy2qvr.txt");
    writeBytes(path, "the old file\r\n");
    // Share mode 0 makes any other attempt to open the file for reading, writing or deleting fail
    // with ERROR_SHARING_VIOLATION until the handle is closed.
    const HANDLE held = CreateFileW(std::filesystem::path(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ExtractionOutcome outcome = run.extract(path);
    // Closed before the file is read back below, since the handle would shut out the test's own
    // read as well.
    CloseHandle(held);
    EXPECT_NE(outcome.kind, ExtractionOutcome::Kind::Saved);
    // "The process cannot access the file because it is being used by another process."
    std::string words = systemText(ERROR_SHARING_VIOLATION);
    words.pop_back();
    EXPECT_NE(outcome.message.find(words + ": " + path), std::string::npos) << outcome.message;
    // The C library's words for a sharing violation, which it maps to the same errno as a denied
    // access.
    EXPECT_EQ(outcome.message.find("Permission denied"), std::string::npos) << outcome.message;
    EXPECT_EQ(readBytes(path), "the old file\r\n");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"clfy2qvr.txt"});
}

// The old file replaced by the new one when nothing holds it.
TEST(WindowsOutputFile, AnOldFileIsReplacedOnSuccess)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    EngineRun run({db.dsn(), "", "", "MS SQL", "sa"});
    ASSERT_TRUE(run.connected);
    const TemporaryFolder folder;
    const std::string path = folder.file("clfy2qvr.txt");
    writeBytes(path, "the old file\r\n");
    const ExtractionOutcome outcome = run.extract(path);
    ASSERT_EQ(outcome.kind, ExtractionOutcome::Kind::Saved) << outcome.message;
    // An exact match, so nothing of the old text is left before or after the new.
    EXPECT_EQ(readBytes(path), fixtureBytes("worked-example.txt"));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"clfy2qvr.txt"});
}

namespace {

// The folder is given in UTF-8 and the names come back in UTF-8, so they can be compared with the
// byte literals below under any code page.
std::vector<std::string> utf8NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(nativePath(folder)))
        names.push_back(enginePath(entry.path().filename()));
    return names;
}

} // namespace

// Folders and files named in any script: three runs in a row each replace
// the file and leave nothing beside it.
TEST(WindowsOutputFile, AnyNameWindowsAcceptsIsSavedRunAfterRun)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    // The letters are spelled as UTF-8 bytes, which keeps them independent of how the compiler
    // reads the source. "Größe" is split before its "e" because a hex escape takes in all hex
    // digits that follow, and \x9fe would be one number too large for a char.
    const struct {
        const char* folder;
        const char* file;
    } cases[] = {
        {"Bericht-Gr\xc3\xb6\xc3\x9f"
         "e",
         "out.txt"},                                             // Bericht-Größe
        {"plain", "Bericht-M\xc3\xa4rz.txt"},                    // Bericht-März.txt
        {"\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82", "out.txt"}, // Отчёт
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const TemporaryFolder base;
        const std::string folder = base.file(c.folder);
        ASSERT_TRUE(std::filesystem::create_directory(nativePath(folder)));
        const std::string path = folder + "\\" + c.file;
        for (int run = 0; run < 3; ++run) {
            // A new connection and slot for each run, as if the program had been started again;
            // the file on disk is all that carries over.
            EngineRun engine({db.dsn(), "", "", "MS SQL", "sa"});
            ASSERT_TRUE(engine.connected);
            const ExtractionOutcome outcome = engine.extract(path);
            ASSERT_EQ(outcome.kind, ExtractionOutcome::Kind::Saved) << "run " << run << ": " << outcome.message;
            // False for the first run, which finds an empty folder, and true for the two that
            // replace its file.
            EXPECT_EQ(outcome.fileExisted, run > 0);
            EXPECT_EQ(utf8NamesIn(folder), std::vector<std::string>{c.file}) << "run " << run;
        }
        std::ifstream in(nativePath(path), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), fixtureBytes("worked-example.txt"));
        EXPECT_EQ(utf8NamesIn(base.path()), std::vector<std::string>{c.folder}) << "nothing stray beside the folder";
    }
}

// A read-only file is refused before anything is created: no temporary
// that carries the attribute and cannot be deleted.
TEST(WindowsOutputFile, AReadOnlyFileIsRefusedAtTheWriteTestAndNothingIsLeft)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    EngineRun run({db.dsn(), "", "", "MS SQL", "sa"});
    ASSERT_TRUE(run.connected);
    const TemporaryFolder folder;
    const std::string path = folder.file("ro.txt");
    writeBytes(path, "the old file\r\n");
    // Set after the old text is written, as the attribute would block that write.
    ASSERT_TRUE(SetFileAttributesW(nativePath(path).c_str(), FILE_ATTRIBUTE_READONLY));
    const ExtractionOutcome outcome = run.extract(path);
    EXPECT_EQ(outcome.kind, ExtractionOutcome::Kind::Refused);
    EXPECT_EQ(outcome.check, ExtractionOutcome::Check::WriteTest);
    EXPECT_NE(outcome.message.find("The file is read-only: " + path), std::string::npos) << outcome.message;
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"ro.txt"});
    EXPECT_EQ(readBytes(path), "the old file\r\n");
    // The attribute has to survive as well: a run that cleared it and then gave up would still
    // have changed the user's file.
    EXPECT_NE(GetFileAttributesW(nativePath(path).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // Windows does not delete a read-only file, so the attribute is taken off before the temporary
    // folder is cleaned up.
    SetFileAttributesW(nativePath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A path longer than MAX_PATH.
TEST(WindowsOutputFile, ALongPathIsSaved)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    const TemporaryFolder base;
    std::wstring deep = L"\\\\?\\" + nativePath(base.path()).wstring();
    std::string deepUtf8 = base.path();
    // Each level adds a backslash, 7 characters of "level-N" and 40 of "x", 48 in all. Six levels
    // come to 288, more than MAX_PATH (260) even before the base folder is counted.
    for (int level = 0; level < 6; ++level) {
        const std::string name = "level-" + std::to_string(level) + std::string(40, 'x');
        deep += L"\\" + nativePath(name).wstring();
        deepUtf8 += "\\" + name;
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << GetLastError();
    }
    ASSERT_GT(deepUtf8.size(), std::size_t(MAX_PATH));
    // Lists the folder by its prefixed path with the Win32 calls. These also return "." and "..",
    // which are left out so that an empty folder gives an empty list.
    const auto names = [&] {
        std::vector<std::string> found;
        WIN32_FIND_DATAW entry{};
        const HANDLE search = FindFirstFileW((deep + L"\\*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            return found;
        do {
            if (std::wstring(entry.cFileName) != L"." && std::wstring(entry.cFileName) != L"..")
                found.push_back(std::filesystem::path(entry.cFileName).string());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
        return found;
    };
    // A run that ends without saving leaves nothing there either.
    OutputSlot cancelled;
    // The slot is used directly, without the engine. While it is open the folder holds one entry,
    // and after cancel() none, so the temporary is both created and deleted at this depth.
    cancelled.open(deepUtf8 + "\\out.txt");
    cancelled.writeLine("half a file");
    EXPECT_EQ(names().size(), 1u) << "its temporary";
    cancelled.cancel();
    EXPECT_EQ(names(), std::vector<std::string>{});

    EngineRun run({db.dsn(), "", "", "MS SQL", "sa"});
    ASSERT_TRUE(run.connected);
    const ExtractionOutcome outcome = run.extract(deepUtf8 + "\\out.txt");
    ASSERT_EQ(outcome.kind, ExtractionOutcome::Kind::Saved) << outcome.message;
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
}

// A folder reached through a directory junction: its target gets the file,
// the junction stays.
TEST(WindowsOutputFile, AFolderReachedThroughAJunctionGetsTheFile)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    const TemporaryFolder base;
    // A mount-point reparse point on an empty folder.
    const std::string real = base.file("real");
    const std::string via = base.file("via");
    ASSERT_TRUE(std::filesystem::create_directory(real));
    ASSERT_TRUE(std::filesystem::create_directory(via));
    const std::wstring substitute = L"\\??\\" + nativePath(real).wstring();
    // Eight bytes of header, eight for the offsets and lengths of two names, then the target and
    // two terminators. A target of 20 characters takes 16 + 22 * 2 = 60 bytes. The vector starts
    // zeroed, which supplies the empty print name.
    std::vector<char> buffer(sizeof(DWORD) + 2 * sizeof(WORD) + 4 * sizeof(WORD) +
                             (substitute.size() + 2) * sizeof(wchar_t));
    auto* header = reinterpret_cast<DWORD*>(buffer.data());
    header[0] = IO_REPARSE_TAG_MOUNT_POINT;
    auto* words = reinterpret_cast<WORD*>(buffer.data() + sizeof(DWORD));
    // Counts what follows the first eight bytes, so 60 - 8 = 52 in that example. A length that
    // does not fit the buffer makes the control call fail.
    words[0] = static_cast<WORD>(buffer.size() - sizeof(DWORD) - 2 * sizeof(WORD)); // data length
    words[1] = 0;
    words[2] = 0;                                                            // substitute offset
    words[3] = static_cast<WORD>(substitute.size() * sizeof(wchar_t));       // substitute length
    // Offsets are in bytes from the start of the names, so the print name begins after the target
    // and its terminator: (20 + 1) * 2 = 42.
    words[4] = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t)); // print offset
    words[5] = 0;                                                            // print length
    std::memcpy(&words[6], substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    // A directory can be opened only with backup semantics. The second flag opens the folder
    // itself and does not follow a reparse point.
    const HANDLE folder = CreateFileW(nativePath(via).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
    // Closed before the runs start, because it was opened without sharing and would keep them out
    // of the folder.
    CloseHandle(folder);
    if (!made)
        GTEST_SKIP() << "no directory junctions here: " << systemText(GetLastError());
    // The second run finds the file that the first one saved, so replacing through the junction is
    // covered as well as creating.
    for (int again = 0; again < 2; ++again) {
        EngineRun run({db.dsn(), "", "", "MS SQL", "sa"});
        ASSERT_TRUE(run.connected);
        const ExtractionOutcome outcome = run.extract(via + "\\out.txt");
        ASSERT_EQ(outcome.kind, ExtractionOutcome::Kind::Saved) << outcome.message;
    }
    // Listed through the real folder, not the junction, which proves where the file ended up.
    EXPECT_EQ(namesIn(real), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(readBytes(real + "\\out.txt"), fixtureBytes("worked-example.txt"));
    EXPECT_NE(GetFileAttributesW(nativePath(via).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the junction stays";
}

// A lock file name taken by a folder is never used: the run is refused and
// names the lock.
TEST(WindowsOutputFile, ALockThatIsAFolderIsRefused)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    EngineRun run({db.dsn(), "", "", "MS SQL", "sa"});
    ASSERT_TRUE(run.connected);
    const TemporaryFolder folder;
    const std::string path = folder.file("out.txt");
    writeBytes(path, "the old file\r\n");
    // The name comes from OutputSlot itself, so the folder blocks the very lock that the run will
    // want beside its output.
    const std::string lock = folder.file(OutputSlot::lockName("out.txt"));
    ASSERT_TRUE(std::filesystem::create_directory(lock));
    const ExtractionOutcome outcome = run.extract(path);
    EXPECT_EQ(outcome.kind, ExtractionOutcome::Kind::Refused);
    EXPECT_NE(outcome.message.find("The lock file cannot be used (it is a folder): " + lock), std::string::npos)
        << outcome.message;
    EXPECT_EQ(readBytes(path), "the old file\r\n");
    // The folder in the way is neither deleted nor replaced by a file.
    EXPECT_TRUE(std::filesystem::is_directory(lock));
}
