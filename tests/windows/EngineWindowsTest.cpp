// The data layer and the engine under Windows' ODBC driver manager, and the
// output file in Windows' own words.
#include "WineOdbc.h"

#include "OtherNames.h"
#include "ProgramStart.h"

#include "AliasCase.h"
#include "ConnectionVerification.h"
#include "ExtractionRun.h"
#include "FileIdentity.h"
#include "NativePath.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "SystemText.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Stands in for the window that an extraction reports to. Steps are dropped, and the progress
// figures are kept as plain numbers with no control behind them.
class QuietHost : public ParentForm {
public:
    struct Bar : ProgressBar {
        int max = 100;
        int value = 0;
        int Max() const override { return max; }
        void setMax(int m) override { max = m; }
        int Value() const override { return value; }
        void setValue(int v) override { value = v; }
    };
    // Whatever name is asked for gets the same bar, so figures set under different names overwrite
    // each other. The reference is good as long as the host lives.
    ProgressBar& progressBar(std::string_view) override { return bar; }
    // The answer is the same at each call, so the host itself gives an extraction no reason to
    // stop.
    bool pumpEvents() override { return true; }
    void stepReached(ExtractionStep) override { }
    Bar bar;
};

// One connection with what an extraction needs around it. The constructor connects; extract then
// uses the engine it got. Tests that extract assert connected first, because extract dereferences
// engine without looking. Each object has its own slot, so a test can run one after another as
// separate runs.
struct EngineRun {
    explicit EngineRun(const ConnectionEntries& entries)
    {
        // The members are constructed before this body runs, so slot and messages are ready for
        // use here although they are declared further down.
        const Verification verification =
            verifyConnection(entries, slot, [this](const std::string& prompt, const std::string&, const std::string&) {
                // Only the first of the three texts is kept; a test prints it when the connection
                // fails.
                messages.push_back(prompt);
            });
        connected = verification.connected;
        engine = verification.engine;
    }
    ExtractionOutcome extract(const std::string& path)
    {
        // Owner and alias are fixed because the expected file contains them: its primary-key
        // statements start with "CREATE PK SALESDB.sa.". Only the output path varies between
        // tests.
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

// The names come in whatever order the directory gives them, which the standard leaves open. The
// tests therefore compare this list where one name or none is expected; sortedNamesIn serves for
// several.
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
    const std::string head = "CREATE PK SALESDB.sa.";
    // Each match moves the position past the head, 21 characters, so "sa" stays in lower case. The
    // inner loop then upper-cases up to the carriage return, and the next search goes on from
    // there. "CREATE PK SALESDB.sa.table_x" becomes "CREATE PK SALESDB.sa.TABLE_X".
    for (std::size_t at = 0; (at = file.find(head, at)) != std::string::npos;) {
        at += head.size();
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char above 127 can have.
        for (; at < file.size() && file[at] != '\r'; ++at)
            file[at] = static_cast<char>(std::toupper(static_cast<unsigned char>(file[at])));
    }
    return file;
}

// The worked example in schema "sa", as an Oracle database keeps its tables.
std::string inSchemaSa(std::string sql)
{
    // The 13 characters replaced are "CREATE TABLE " with its space, so "CREATE TABLE table_x"
    // becomes "CREATE TABLE sa.table_x". The step of 20 stays inside the new text, whose shortest
    // form, "CREATE TABLE sa.table_", has 22 characters. Other statements pass through as they
    // are.
    for (std::size_t at = 0; (at = sql.find("CREATE TABLE table_", at)) != std::string::npos; at += 20)
        sql.replace(at, 13, "CREATE TABLE sa.");
    // The schema comes first because the tables that follow are created in it.
    return "CREATE SCHEMA sa;\n" + sql;
}

} // namespace

TEST(WindowsEngine, SqliteThroughTheDriverManagerGivesTheWorkedExample)
{
    // Declared before the run, so it is destroyed after it: the connection's owner goes first,
    // then its database.
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    EngineRun run({db.dsn(), "", "", "MS SQL", "sa"});
    // Fatal on purpose, since extract needs the engine. The emptiness check is there because front
    // on an empty vector is undefined.
    ASSERT_TRUE(run.connected) << (run.messages.empty() ? "" : run.messages.front());
    const TemporaryFolder folder;
    const ExtractionOutcome outcome = run.extract(folder.file("clfy2qvr.txt"));
    ASSERT_EQ(outcome.kind, ExtractionOutcome::Kind::Saved) << outcome.message;
    EXPECT_EQ(readBytes(folder.file("clfy2qvr.txt")), fixtureBytes("worked-example.txt"));
    // A saved run leaves its file alone in the folder, with no lock or temporary beside it.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"clfy2qvr.txt"});
}

TEST(WindowsEngine, PostgresThroughPsqlOdbcGivesTheWorkedExample)
{
    // GTEST_SKIP returns from the test, so no database is set up when the server is absent.
    if (!PostgresSource::available())
        GTEST_SKIP() << "no test PostgreSQL server (./dev run)";
    // The tables go into schema "sa" because that is the owner the run asks for.
    const PostgresSource db(inSchemaSa(fixtureBytes("worked-example.sql")));
    EngineRun run({db.dsn(), PostgresSource::user(), PostgresSource::password(), "Oracle", "sa"});
    ASSERT_TRUE(run.connected) << (run.messages.empty() ? "" : run.messages.front());
    const TemporaryFolder folder;
    const ExtractionOutcome outcome = run.extract(folder.file("clfy2qvr.txt"));
    ASSERT_EQ(outcome.kind, ExtractionOutcome::Kind::Saved) << outcome.message;
    // Under "Oracle" the table names in the primary-key statements are expected in upper case; the
    // rest of the file must match the worked example byte for byte.
    EXPECT_EQ(readBytes(folder.file("clfy2qvr.txt")), withOracleTableNames(fixtureBytes("worked-example.txt")));
}

// The alias is ANSI code page text: its letters upper-cased by that code
// page's rules, ASCII ones as everywhere.
TEST(WindowsEngine, TheAliasIsUpperCasedByTheAnsiCodePage)
{
    // The expected bytes hold for this code page only: 0xE9 is é in 1252 and may be another letter
    // elsewhere. Under another code page the test stops here instead of reporting wrong letters.
    ASSERT_EQ(GetACP(), 1252u) << "the suite runs with the code page of a Western European Windows";
    struct Case {
        std::string alias;
        std::string upper;
    };
    // Most accented letters have their capital 0x20 lower, as 0xE9 becomes 0xC9 and 0xE6 becomes
    // 0xC6. ÿ breaks that pattern, 0xFF becoming 0x9F, so plain arithmetic on the byte would fail
    // the last case.
    const Case cases[] = {
        {"Clarify_2", "CLARIFY_2"},
        {"clarif\xE9", "CLARIF\xC9"},     // é
        {"stra\337e", "STRA\337E"},       // ß (in octal, which takes no e) has no capital
        {"\xFF\xE6\xF8", "\x9F\xC6\xD8"}, // ÿ æ ø
    };
    for (const Case& c : cases)
        EXPECT_EQ(aliasUpper(c.alias), c.upper) << c.alias;
}

TEST(WindowsEngine, AWrongPasswordIsTheDriversOwnMessage)
{
    if (!PostgresSource::available())
        GTEST_SKIP() << "no test PostgreSQL server (./dev run)";
    // The login is what counts here, so a script that creates no table is enough.
    const PostgresSource db("SELECT 1;\n");
    EngineRun run({db.dsn(), PostgresSource::user(), "not-the-password", "Oracle", "sa"});
    EXPECT_FALSE(run.connected);
}

// Windows' words for the codes (Wine has words of its own for some).
struct WriteTestCase {
    // Becomes the last part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    const char* file; // below the test's folder
    unsigned long code;
    const char* cLibraryWords; // what the C library would have said
};

// Holds nothing of its own; it exists to hand each WriteTestCase to the test through GetParam.
class WindowsWriteTest : public ::testing::TestWithParam<WriteTestCase> { };

TEST_P(WindowsWriteTest, FailsInWindowsOwnWords)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    EngineRun run({db.dsn(), "", "", "MS SQL", "sa"});
    ASSERT_TRUE(run.connected);
    const TemporaryFolder folder;
    const ExtractionOutcome outcome = run.extract(folder.file(GetParam().file));
    EXPECT_EQ(outcome.kind, ExtractionOutcome::Kind::Refused);
    // The refusal must come from the write test, which tells it apart from a failure later in the
    // run.
    EXPECT_EQ(outcome.check, ExtractionOutcome::Check::WriteTest);
    // The sentence's full stop gives way to the file's name.
    std::string words = systemText(GetParam().code);
    // "The system cannot find the path specified." loses its stop, so that the text looked for
    // reads "The system cannot find the path specified: " and then the full path.
    words.pop_back();
    EXPECT_NE(outcome.message.find(words + ": " + folder.file(GetParam().file)), std::string::npos) << outcome.message;
    EXPECT_EQ(outcome.message.find(GetParam().cLibraryWords), std::string::npos) << outcome.message;
    // The missing folders are not created on the way, and nothing else is left behind.
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

// One missing folder and two missing levels must give the same Windows code. The last argument
// names each test after its case, so a failure shows as MissingFolder rather than as an index.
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
    // The share mode of 0 makes Windows refuse any other attempt to open the file for reading,
    // writing or deleting until this handle is closed.
    const HANDLE held = CreateFileW(std::filesystem::path(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ExtractionOutcome outcome = run.extract(path);
    // Closed before the checks below, because the share mode would keep this test's own readBytes
    // out as well.
    CloseHandle(held);
    // The outcome may be any kind but Saved: the test does not settle at which step the run meets
    // the held file.
    EXPECT_NE(outcome.kind, ExtractionOutcome::Kind::Saved);
    // "The process cannot access the file because it is being used by another process."
    std::string words = systemText(ERROR_SHARING_VIOLATION);
    words.pop_back();
    EXPECT_NE(outcome.message.find(words + ": " + path), std::string::npos) << outcome.message;
    EXPECT_EQ(outcome.message.find("Permission denied"), std::string::npos) << outcome.message;
    EXPECT_EQ(readBytes(path), "the old file\r\n");
    // The failed run has cleared up after itself too, as the old file is the one name left.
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
    // An exact match also shows that the old content was replaced and not added to.
    EXPECT_EQ(readBytes(path), fixtureBytes("worked-example.txt"));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"clfy2qvr.txt"});
}

namespace {

// Goes through nativePath and enginePath, so that the names found can be compared with the UTF-8
// literals of the tests. The order is the directory's, as in namesIn.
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
    // The names are UTF-8 written as hexadecimal escapes. The first literal is split before its
    // "e" because a hexadecimal escape takes every hex digit that follows, and "\x9fe" would be
    // read as one character.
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
        // A new base for each case, so that the last check of the loop sees this case's folder
        // alone.
        const TemporaryFolder base;
        const std::string folder = base.file(c.folder);
        ASSERT_TRUE(std::filesystem::create_directory(nativePath(folder)));
        const std::string path = folder + "\\" + c.file;
        for (int run = 0; run < 3; ++run) {
            // Each round connects anew with a slot of its own, so nothing carries over from one
            // run to the next but the file itself.
            EngineRun engine({db.dsn(), "", "", "MS SQL", "sa"});
            ASSERT_TRUE(engine.connected);
            const ExtractionOutcome outcome = engine.extract(path);
            ASSERT_EQ(outcome.kind, ExtractionOutcome::Kind::Saved) << "run " << run << ": " << outcome.message;
            // False in round 0, when the file is new, and true in rounds 1 and 2, which replace
            // it.
            EXPECT_EQ(outcome.fileExisted, run > 0);
            EXPECT_EQ(utf8NamesIn(folder), std::vector<std::string>{c.file}) << "run " << run;
        }
        // Opened through nativePath because the name may lie outside the ANSI code page, and in
        // binary so that the line ends are compared as written.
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
    // Set after the old content is written, since the attribute would keep writeBytes out.
    ASSERT_TRUE(SetFileAttributesW(nativePath(path).c_str(), FILE_ATTRIBUTE_READONLY));
    const ExtractionOutcome outcome = run.extract(path);
    EXPECT_EQ(outcome.kind, ExtractionOutcome::Kind::Refused);
    EXPECT_EQ(outcome.check, ExtractionOutcome::Check::WriteTest);
    EXPECT_NE(outcome.message.find("The file is read-only: " + path), std::string::npos) << outcome.message;
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"ro.txt"});
    EXPECT_EQ(readBytes(path), "the old file\r\n");
    // The refused run has not cleared the attribute to get its way.
    EXPECT_NE(GetFileAttributesW(nativePath(path).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // Windows does not delete a file with this attribute, so it comes off before the temporary
    // folder ends.
    SetFileAttributesW(nativePath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A path longer than MAX_PATH.
TEST(WindowsOutputFile, ALongPathIsSaved)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    const TemporaryFolder base;
    std::wstring deep = L"\\\\?\\" + nativePath(base.path()).wstring();
    std::string deepUtf8 = base.path();
    // Each level adds a separator and 47 characters, 7 for "level-0" and 40 for the padding. Six
    // levels make 288, which is past the 260 of MAX_PATH whatever the base folder is.
    for (int level = 0; level < 6; ++level) {
        const std::string name = "level-" + std::to_string(level) + std::string(40, 'x');
        deep += L"\\" + nativePath(name).wstring();
        deepUtf8 += "\\" + name;
        // One level at a time, because CreateDirectoryW makes only the last folder of a path.
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << GetLastError();
    }
    ASSERT_GT(deepUtf8.size(), std::size_t(MAX_PATH));
    // Lists the deep folder with the prefixed path. It refers to deep itself, so it sees the
    // finished path.
    const auto names = [&] {
        std::vector<std::string> found;
        WIN32_FIND_DATAW entry{};
        const HANDLE search = FindFirstFileW((deep + L"\\*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            return found;
        // FindFirstFileW has already filled in one entry, so the body runs before the next is
        // fetched.
        do {
            if (std::wstring(entry.cFileName) != L"." && std::wstring(entry.cFileName) != L"..")
                found.push_back(std::filesystem::path(entry.cFileName).string());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
        return found;
    };
    // A run that ends without saving leaves nothing there either.
    OutputSlot cancelled;
    cancelled.open(deepUtf8 + "\\out.txt");
    cancelled.writeLine("half a file");
    // The slot is opened without a Reservation, so there is no lock, and the one name is the
    // temporary's. The count also shows that the search works here, which gives the empty list
    // after cancel its meaning.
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
    // Sixteen bytes of header (a DWORD and six WORDs), then the path and two terminators, one for
    // the path and one for the empty print name. A path of 30 characters gives 16 + 64 = 80 bytes.
    // The vector starts zeroed, which supplies the last terminator.
    std::vector<char> buffer(sizeof(DWORD) + 2 * sizeof(WORD) + 4 * sizeof(WORD) +
                             (substitute.size() + 2) * sizeof(wchar_t));
    auto* header = reinterpret_cast<DWORD*>(buffer.data());
    header[0] = IO_REPARSE_TAG_MOUNT_POINT;
    auto* words = reinterpret_cast<WORD*>(buffer.data() + sizeof(DWORD));
    // Counts what follows the tag, this length and the reserved word, which take 8 bytes: 80 - 8 =
    // 72 for a path of 30 characters.
    words[0] = static_cast<WORD>(buffer.size() - sizeof(DWORD) - 2 * sizeof(WORD)); // data length
    words[1] = 0;
    words[2] = 0;                                                            // substitute offset
    words[3] = static_cast<WORD>(substitute.size() * sizeof(wchar_t));       // substitute length
    // The empty print name starts after the path's terminator. With 30 characters the path takes
    // 60 bytes and the print name is at offset 62.
    words[4] = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t)); // print offset
    words[5] = 0;                                                            // print length
    // The path buffer starts right after the six words; the extra character copied is the
    // terminator.
    std::memcpy(&words[6], substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    // FILE_FLAG_BACKUP_SEMANTICS is required to open a folder at all, and
    // FILE_FLAG_OPEN_REPARSE_POINT opens the folder itself instead of following it.
    const HANDLE folder = CreateFileW(nativePath(via).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
    // Closed before the runs, because its share mode of 0 would keep them from opening the folder.
    CloseHandle(folder);
    if (!made)
        GTEST_SKIP() << "no directory junctions here: " << systemText(GetLastError());
    // The first run creates the file through the junction, the second replaces it there.
    for (int again = 0; again < 2; ++again) {
        EngineRun run({db.dsn(), "", "", "MS SQL", "sa"});
        ASSERT_TRUE(run.connected);
        const ExtractionOutcome outcome = run.extract(via + "\\out.txt");
        ASSERT_EQ(outcome.kind, ExtractionOutcome::Kind::Saved) << outcome.message;
    }
    // The target holds the file alone, so the runs left no lock or temporary on the far side of
    // the junction.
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
    // Named as Windows compares names.
    const std::string lock = folder.file(OutputSlot::lockName("OUT.TXT"));
    ASSERT_TRUE(std::filesystem::create_directory(lock));
    const ExtractionOutcome outcome = run.extract(path);
    EXPECT_EQ(outcome.kind, ExtractionOutcome::Kind::Refused);
    EXPECT_NE(outcome.message.find("The lock file cannot be used (it is a folder): " + lock), std::string::npos)
        << outcome.message;
    EXPECT_EQ(readBytes(path), "the old file\r\n");
    // The folder in the lock's place is left standing.
    EXPECT_TRUE(std::filesystem::is_directory(lock));
}

namespace {

namespace fs = std::filesystem;

std::wstring wide(const std::string& path)
{
    return nativePath(path).wstring();
}

// A long name (of which Windows makes a short one), and one outside ASCII.
const char* const fileNames[] = {"clfy2qvr-output.txt", "Bericht-M\xc3\xa4rz.txt"};

// A file's bytes, under a name in any script.
void writeFile(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary object whose destructor closes the file at the end of the
    // statement, so the bytes are there when the function returns. Earlier content is dropped.
    std::ofstream(nativePath(path), std::ios::binary) << bytes;
}

// Runs the action and gives the text of the OutputError it throws. Any other exception passes
// through and fails the test. An action that succeeds gives "(not refused)", which matches no
// expected message and so shows up in the failure.
std::string refusal(const std::function<void()>& action)
{
    try {
        action();
    } catch (const OutputError& error) {
        return error.what();
    }
    return "(not refused)";
}

std::vector<std::string> sortedNamesIn(const std::string& folder)
{
    std::vector<std::string> names = utf8NamesIn(folder);
    std::ranges::sort(names);
    return names;
}

} // namespace

// Whatever name reaches the file, it has one lock: a run holding it under one
// name refuses a run under any other, the file there or not.
TEST(WindowsOutputFile, ALockHeldUnderOneNameRefusesRunsUnderItsOtherNames)
{
    for (const bool exists : {true, false}) {
        for (const char* const name : fileNames) {
            const TemporaryFolder folder;
            const std::string path = folder.file(name);
            // Written for the absent case too, since the other names are collected while the file
            // exists; it is removed after that.
            writeFile(path, "the old file\r\n");
            const std::vector<OtherName> others = otherNamesOf(folder.path(), name);
            if (!exists)
                fs::remove(nativePath(path));
            for (const OtherName& other : others) {
                // A short name is a name of a file that exists.
                if (!exists && other.what == "the short name")
                    continue;
                SCOPED_TRACE(other.what + " of " + name + (exists ? "" : ", absent"));
                // Both directions are tried: the lock held under the plain name and asked for
                // under the other, then the reverse.
                for (const auto& [held, second] : {std::pair{path, other.path}, std::pair{other.path, path}}) {
                    OutputSlot first;
                    const OutputSlot::Reservation holding(first, held);
                    OutputSlot next;
                    // The reservation lives inside the lambda, so one that is wrongly granted ends
                    // there. The message must name the path the second run was given, not the one
                    // the holder used.
                    EXPECT_EQ(refusal([&] { OutputSlot::Reservation reservation(next, second); }),
                              "Another extraction is writing this file: " + second);
                }
                // By now the reservations have ended and taken their lock with them. In the absent
                // case the folder is empty, so a reservation alone creates no output file.
                EXPECT_EQ(utf8NamesIn(folder.path()),
                          exists ? std::vector<std::string>{name} : std::vector<std::string>{});
            }
        }
    }
}

// Standard output is the file its handle is, under any of the file's names.
TEST(WindowsFileIdentity, StandardOutputIsTheFileItsHandleIsUnderAnyName)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("clfy2qvr-output.txt");
    writeBytes(path, "");
    writeBytes(folder.file("other.txt"), "");
    // Shared in every way, so that the open handle does not keep FileIdentity from opening the
    // same file.
    const HANDLE file =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const HANDLE standardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    // From here until the handle is put back there is no assertion: a fatal one would return with
    // the suite's standard output still pointing at the file. The answers are collected in found
    // and compared afterwards.
    ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, file));
    std::vector<std::pair<std::string, bool>> cases{
        {path, true}, {folder.file("other.txt"), false}, {folder.file("absent.txt"), false}, {"NUL", false}};
    for (const OtherName& other : otherNamesOf(folder.path(), "clfy2qvr-output.txt"))
        cases.emplace_back(other.path, true);
    // Has the same shape as cases, so one comparison covers them all and a failure prints the
    // names with their answers.
    std::vector<std::pair<std::string, bool>> found;
    for (const auto& [name, expected] : cases)
        found.emplace_back(name, FileIdentity::isStandardOutput(name));
    // Put back before the file is closed, so that the standard handle does not refer to a closed
    // one.
    SetStdHandle(STD_OUTPUT_HANDLE, standardOutput);
    CloseHandle(file);
    EXPECT_EQ(found, cases);
    EXPECT_FALSE(FileIdentity::isStandardOutput(path)) << "standard output is the suite's own again";
}

namespace {

// The suite started again to write `path` and be killed with
// TerminateProcess while it does (main's --write-until-killed).
void killedWhileWriting(const std::string& path)
{
    wchar_t own[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::wstring program(own, length);
    // The third member makes the pipe's handles inheritable, so that the child can write to its
    // end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE said = nullptr;
    HANDLE saying = nullptr;
    ASSERT_TRUE(CreatePipe(&said, &saying, &inherit, 0));
    // The reading end stays with this process; the child has no use for it.
    SetHandleInformation(said, HANDLE_FLAG_INHERIT, 0);
    PROCESS_INFORMATION process{};
    // Both paths are quoted because they may contain spaces. The child must see exactly three
    // arguments, the count main looks for.
    const bool started = startProgram(program, L"\"" + program + L"\" --write-until-killed \"" + wide(path) + L"\"",
                                      saying, saying, process);
    // This process gives up its copy of the writing end. While it held one, the pipe would not end
    // with the child, and ReadFile would wait for ever on a child that died silently.
    CloseHandle(saying);
    if (!started) {
        CloseHandle(said);
        FAIL() << "CreateProcess failed: " << GetLastError();
    }
    // It says so once it writes; it ends, and the pipe with it, if it cannot.
    char line[64];
    DWORD read = 0;
    ReadFile(said, line, sizeof line, &read, nullptr);
    CloseHandle(said);
    // rfind from position 0 matches at the very start only, so the line must begin with "writing";
    // the line end after it does not matter.
    EXPECT_EQ(std::string(line, read).rfind("writing", 0), 0u) << std::string(line, read);
    // The child gets no chance to run destructors, so its slot and reservation clean up nothing.
    TerminateProcess(process.hProcess, 9);
    // TerminateProcess returns before the process has ended. The wait makes sure of that end
    // before the caller looks at the files.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// The child's side of killedWhileWriting. It reserves, opens and writes before it says "writing",
// so the lock and the temporary are on disk by the time the parent kills it.
int writeUntilKilled(const std::string& path)
{
    OutputSlot slot;
    const OutputSlot::Reservation reservation(slot, path);
    slot.open(path);
    slot.writeLine("half a file");
    std::fputs("writing\n", stdout);
    // Output to a pipe is buffered; without the flush the parent would wait while the line sat in
    // this process.
    std::fflush(stdout);
    // Bounds the child's life: if nobody kills it, it ends by itself after a minute.
    Sleep(60000);
    return 1;
}

// The first temporary that belongs to the output file, or an empty text if there is none. The
// compared name is the file's name in upper case, "OUT.TXT" for out.txt.
std::string temporaryIn(const std::string& folder, const std::string& comparedName)
{
    for (const std::string& name : utf8NamesIn(folder))
        if (OutputSlot::isTemporaryName(name, comparedName))
            return name;
    return {};
}

} // namespace

// A run killed while it writes leaves its lock, which records its
// temporary, and that temporary: the next run removes that one, and no file
// of the user's that merely has such a name, or has taken its name since.
TEST(WindowsOutputFile, TheNextRunRemovesTheTemporaryAKilledRunsLockRecordsAndNothingElse)
{
    // The first round leaves the killed run's temporary in place; the second moves it away and
    // puts a file of the user's under its name.
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "a file of the user's under the temporary's name" : "the killed run's temporary");
        const TemporaryFolder folder;
        const std::string path = folder.file("out.txt");
        writeBytes(path, "the old file\r\n");
        killedWhileWriting(path);
        const std::string left = temporaryIn(folder.path(), "OUT.TXT");
        ASSERT_FALSE(left.empty()) << "the killed run left no temporary";
        const std::string lock = OutputSlot::lockName("OUT.TXT");
        std::vector<std::string> expected{lock, left, "out.txt"};
        std::ranges::sort(expected);
        EXPECT_EQ(sortedNamesIn(folder.path()), expected);
        // The 12 characters cut off are eight digits and ".tmp". The first two decoys thus differ
        // from the recorded temporary in those digits alone.
        std::vector<std::string> decoys{left.substr(0, left.size() - 12) + "0000000a.tmp",
                                        left.substr(0, left.size() - 12) + "ffffffff.tmp", ".relvanta-notours.tmp"};
        // Shows that the decoy has the form of a real temporary's name; otherwise its survival
        // would prove nothing.
        ASSERT_TRUE(OutputSlot::isTemporaryName(decoys[0], "OUT.TXT"));
        if (renamed) {
            // The lock still records the old name, which the loop below gives to a new file. Both
            // that file and the moved one must survive.
            ASSERT_TRUE(MoveFileW(wide(folder.file(left)).c_str(), wide(folder.file("moved")).c_str()));
            decoys.push_back(left);
            decoys.push_back("moved");
        }
        for (const std::string& decoy : decoys)
            writeBytes(folder.file(decoy), "the user's own");
        {
            OutputSlot slot;
            // Taking the reservation is enough to clear up after the killed run, without opening
            // or writing the file. Its end at the closing brace removes the lock.
            const OutputSlot::Reservation reservation(slot, path);
        }
        expected = decoys;
        expected.push_back("out.txt");
        std::ranges::sort(expected);
        // In the first round the recorded temporary is missing from this list, so it must be gone;
        // in the second its name is among the decoys and must stay.
        EXPECT_EQ(sortedNamesIn(folder.path()), expected);
        for (const std::string& decoy : decoys)
            EXPECT_EQ(readBytes(folder.file(decoy)), "the user's own") << decoy;
        EXPECT_EQ(readBytes(path), "the old file\r\n");
    }
}

TEST(WindowsOutputFile, AFileAtTheLocksNameIsUsedOnlyWhenItIsALock)
{
    const struct {
        const char* what;
        std::string held; // what the file at the lock's name holds
        // Whether a run takes the file over as its lock. An empty file and the full first line
        // with its line end count as a lock; other content does not.
        bool used;
    } cases[] = {
        {"a killed run's lock before its first record", "", true},
        {"a killed run's lock", "relvanta output lock\n", true},
        {"the user's notes", "the user's notes\r\n", false},
        {"a lock's start without its line end", "relvanta output lock", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporaryFolder folder;
        const std::string path = folder.file("out.txt");
        const std::string lock = folder.file(OutputSlot::lockName("OUT.TXT"));
        writeBytes(lock, c.held);
        OutputSlot slot;
        if (c.used) {
            {
                const OutputSlot::Reservation reservation(slot, path);
            }
            // The reservation took the leftover over and removed it at its end, as it does with a
            // lock of its own.
            EXPECT_EQ(utf8NamesIn(folder.path()), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(refusal([&] { OutputSlot::Reservation reservation(slot, path); }),
                  "The lock file cannot be used (it holds something else): " + lock);
        // A file that is not a lock keeps its content and its place.
        EXPECT_EQ(readBytes(lock), c.held);
        EXPECT_EQ(utf8NamesIn(folder.path()), std::vector<std::string>{OutputSlot::lockName("OUT.TXT")});
    }
}

namespace {

// A file's access list (DACL) as SDDL text, and the SIDs of its entries.
struct AccessList {
    std::string text;
    std::vector<std::string> sids;
};

// Reads the list as text, for comparing whole lists, and collects the SIDs, for asking who is
// named in it. A failure is reported to GoogleTest and gives an empty result, so the caller goes
// on.
AccessList accessListOf(const std::string& path)
{
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    AccessList found;
    if (GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        ADD_FAILURE() << "no access list for " << path;
        return found;
    }
    LPWSTR text = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        // The path types serve here only to turn wide text into the engine's narrow text.
        found.text = enginePath(fs::path(text));
        LocalFree(text);
    }
    // A file may have no list at all, which Windows reports as a null pointer; the loop then has
    // nothing to visit.
    for (DWORD i = 0; list && i < list->AceCount; ++i) {
        void* entry = nullptr;
        LPWSTR sid = nullptr;
        // Entries that allow and those that deny keep the SID at the same place, so the one cast
        // reads both. The SIDs found therefore do not say which kind an entry is.
        if (GetAce(list, i, &entry) &&
            ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, &sid)) {
            found.sids.push_back(enginePath(fs::path(sid)));
            LocalFree(sid);
        }
    }
    // The list points into the descriptor, so this one call releases both and has to come after
    // the loop.
    LocalFree(descriptor);
    return found;
}

std::string userSid()
{
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    // Windows puts the SID behind the structure in the same buffer, hence the room for the longest
    // one. The alignment is needed because the bytes are read as a TOKEN_USER.
    alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, user, sizeof user, &size);
    CloseHandle(token);
    LPWSTR sid = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid);
    const std::string text = enginePath(fs::path(sid));
    LocalFree(sid);
    return text;
}

// What the new file takes over from the old one. The archive attribute is left out because it is
// expected on the result whatever the old file had.
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

} // namespace

// Nobody but its owner can open the temporary while it is written; once
// complete it has the old file's access list and attributes, or what a new
// file in the folder has.
TEST(WindowsOutputFile, TheTemporaryIsPrivateUntilItsContentIsComplete)
{
    const struct {
        const char* what;
        bool exists;
        // The "private" list is protected against inheritance and has one entry, full access for
        // the user whose SID replaces %USER%.
        const char* list; // the old file's, as SDDL; none for the folder's
        DWORD attributes;
    } cases[] = {
        {"absent", false, nullptr, 0},
        {"as the folder gives it", true, nullptr, 0},
        {"private", true, "D:P(A;;FA;;;%USER%)", 0},
        {"hidden and system", true, nullptr, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    const std::string user = userSid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporaryFolder folder;
        const std::string path = folder.file("out.txt");
        // Shows what a new file in this folder is given, the measure for the case with no old
        // file.
        writeBytes(folder.file("new.txt"), "");
        if (c.exists) {
            writeBytes(path, "the old file\r\n");
            if (c.list) {
                PSECURITY_DESCRIPTOR descriptor = nullptr;
                std::string list = c.list;
                list.replace(list.find("%USER%"), 6, user);
                ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(list).c_str(), SDDL_REVISION_1,
                                                                                 &descriptor, nullptr));
                // The protected flag keeps the folder's inheritable entries from being added to
                // the list.
                ASSERT_TRUE(SetFileSecurityW(
                    wide(path).c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, descriptor));
                LocalFree(descriptor);
            }
            if (c.attributes) {
                ASSERT_TRUE(SetFileAttributesW(wide(path).c_str(), c.attributes));
            }
        }
        const AccessList before = accessListOf(c.exists ? path : folder.file("new.txt"));
        // For an absent file the mask keptAttributes makes this 0, so the new file must have none
        // of those attributes.
        const DWORD attributesBefore = c.exists ? GetFileAttributesW(wide(path).c_str()) : FILE_ATTRIBUTE_ARCHIVE;
        OutputSlot slot;
        // Declared after the slot, so it ends before the slot it refers to.
        const OutputSlot::Reservation reservation(slot, path);
        slot.open(path);
        // A line of 1,048,576 characters, so the temporary is looked at in the middle of a
        // sizeable write.
        slot.writeLine(std::string(1 << 20, 'x'));
        const std::string temporary = temporaryIn(folder.path(), "OUT.TXT");
        ASSERT_FALSE(temporary.empty());
        const AccessList writing = accessListOf(folder.file(temporary));
        // The user has to be named in the list, so an empty one does not pass for a private one.
        EXPECT_NE(std::ranges::find(writing.sids, user), writing.sids.end()) << writing.text;
        for (const char* const others : {"S-1-1-0", "S-1-5-32-545", "S-1-5-11"}) // Everyone, Users, Authenticated Users
            EXPECT_EQ(std::ranges::find(writing.sids, std::string(others)), writing.sids.end()) << writing.text;
        // Closing turns the temporary into the file at path, which the checks below read under its
        // final name.
        slot.close();
        // Compared as text, so the order of the entries and their inheritance flags count as well.
        EXPECT_EQ(accessListOf(path).text, before.text);
        EXPECT_EQ(GetFileAttributesW(wide(path).c_str()) & keptAttributes, attributesBefore & keptAttributes);
        EXPECT_NE(GetFileAttributesW(wide(path).c_str()) & FILE_ATTRIBUTE_ARCHIVE, 0u) << "written anew";
        SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The suite, or, with --write-until-killed FILE, a run killed while it
// writes FILE (killedWhileWriting).
int main(int argc, char** argv)
{
    int count = 0;
    // Taken from the wide command line because argv is in the ANSI code page, which cannot hold
    // every file name.
    LPWSTR* const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // The count is checked before the arguments are read. This comes ahead of GoogleTest, so the
    // child writes its file and runs no tests.
    if (arguments && count == 3 && std::wstring(arguments[1]) == L"--write-until-killed")
        return writeUntilKilled(enginePath(fs::path(arguments[2])));
    LocalFree(arguments);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
