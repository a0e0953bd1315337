// The data layer and the engine under Windows' ODBC driver manager, and the
// output file in Windows' own words.
#include "WineOdbc.h"

#include "ConnectionVerification.h"
#include "ExtractionRun.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "SystemText.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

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
    ProgressBar& progressBar(std::string_view) override { return bar; }
    bool pumpEvents() override { return true; }
    void stepReached(ExtractionStep) override { }
    Bar bar;
};

struct EngineRun {
    explicit EngineRun(const ConnectionEntries& entries)
    {
        const Verification verification =
            verifyConnection(entries, slot, [this](const std::string& prompt, const std::string&, const std::string&) {
                messages.push_back(prompt);
            });
        connected = verification.connected;
        engine = verification.engine;
    }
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
    for (std::size_t at = 0; (at = file.find(head, at)) != std::string::npos;) {
        at += head.size();
        for (; at < file.size() && file[at] != '\r'; ++at)
            file[at] = static_cast<char>(std::toupper(static_cast<unsigned char>(file[at])));
    }
    return file;
}

// The worked example in schema "sa", as an Oracle database keeps its tables.
std::string inSchemaSa(std::string sql)
{
    for (std::size_t at = 0; (at = sql.find("CREATE TABLE table_", at)) != std::string::npos; at += 20)
        sql.replace(at, 13, "CREATE TABLE sa.");
    return "CREATE SCHEMA sa;\n" + sql;
}

} // namespace

TEST(WindowsEngine, SqliteThroughTheDriverManagerGivesTheWorkedExample)
{
    const SqliteSource db(fixtureBytes("worked-example.sql"));
    EngineRun run({db.dsn(), "", "", "MS SQL", "sa"});
    ASSERT_TRUE(run.connected) << (run.messages.empty() ? "" : run.messages.front());
    const TemporaryFolder folder;
    const ExtractionOutcome outcome = run.extract(folder.file("clfy2qvr.txt"));
    ASSERT_EQ(outcome.kind, ExtractionOutcome::Kind::Saved) << outcome.message;
    EXPECT_EQ(readBytes(folder.file("clfy2qvr.txt")), fixtureBytes("worked-example.txt"));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"clfy2qvr.txt"});
}

TEST(WindowsEngine, PostgresThroughPsqlOdbcGivesTheWorkedExample)
{
    if (!PostgresSource::available())
        GTEST_SKIP() << "no test PostgreSQL server (./dev run)";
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
    const PostgresSource db("SELECT 1;\n");
    EngineRun run({db.dsn(), PostgresSource::user(), "not-the-password", "Oracle", "sa"});
    EXPECT_FALSE(run.connected);
}

// Windows' words for the codes (Wine has words of its own for some).
struct WriteTestCase {
    const char* name;
    const char* file; // below the test's folder
    unsigned long code;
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
    EXPECT_EQ(outcome.kind, ExtractionOutcome::Kind::Refused);
    EXPECT_EQ(outcome.check, ExtractionOutcome::Check::WriteTest);
    EXPECT_NE(outcome.message.find(systemText(GetParam().code)), std::string::npos) << outcome.message;
    EXPECT_EQ(outcome.message.find(GetParam().cLibraryWords), std::string::npos) << outcome.message;
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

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
    const HANDLE held = CreateFileW(std::filesystem::path(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ExtractionOutcome outcome = run.extract(path);
    CloseHandle(held);
    EXPECT_NE(outcome.kind, ExtractionOutcome::Kind::Saved);
    // "The process cannot access the file because it is being used by another process."
    EXPECT_NE(outcome.message.find(systemText(ERROR_SHARING_VIOLATION)), std::string::npos) << outcome.message;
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
    EXPECT_EQ(readBytes(path), fixtureBytes("worked-example.txt"));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"clfy2qvr.txt"});
}
