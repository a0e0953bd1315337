// SIGTERM, SIGINT, SIGHUP and SIGQUIT stop a running relvanta-extract at
// its next pump (per dictionary row while reading, per relation while
// writing), or within a moment while it waits on the database or for the
// file it replaces to be read; the file stays as it was. A second signal
// ends it at once, its temporaries and locks removed. SIGPIPE does not end
// it.
#include "CData.h"
#include "CliHarness.h"
#include "DictionarySql.h"
#include "FixtureText.h"
#include "FolderContents.h"
#include "Module1.h"
#include "PostgresDatabase.h"
#include "SilentServer.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Names = std::vector<std::string>;

enum class Phase {
    Reading, // the write test has locked the file, no temporary yet
    Writing, // the temporary is being written
};

struct Stop {
    const char* name;
    int signal;
    Phase phase;
    int second = 0; // a second signal, pending with the first
    bool report = false;
};

void PrintTo(const Stop& c, std::ostream* out)
{
    *out << c.name;
}

class StopTest : public ::testing::TestWithParam<Stop> { };

TEST_P(StopTest, LeavesTheFileAsItWasAndEndsWith128PlusTheSignal)
{
    const Stop& c = GetParam();
    // 200,000 relations: reading and writing each last long enough to be caught.
    SqliteDatabase db(dictionarySql({{{"0", "site"}}, {}, {"table_site"}}) + generatedRelationsSql(40, 5000));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const std::string previous = fixtureText("worked-example.txt");
    writeFile(output, previous);

    // The write test makes an empty temporary and removes it at once; the
    // run's own temporary grows as the statements are written.
    const auto inPhase = [&] {
        const Names names = namesIn(folder.path(""));
        const bool locked = std::ranges::find(names, lockOf("out.txt")) != names.end();
        bool temporary = false;
        bool written = false;
        for (const std::string& name : names) {
            if (isTemporaryOf(name, "out.txt")) {
                temporary = true;
                std::error_code error;
                written = written || fs::file_size(folder.path(name), error) > 0;
            }
        }
        return c.phase == Phase::Reading ? locked && !temporary && readFile(output) == previous : written;
    };
    QStringList arguments = sqliteArguments(db.dsn(), output);
    if (c.report)
        arguments << "--report" << folder.qpath("report.html");
    RunningExtract run(arguments);
    ASSERT_TRUE(run.started());
    // Standing still there, it is sure to be there when the signal comes.
    bool caught = false;
    for (int attempt = 0; attempt < 100 && !caught; ++attempt) {
        ASSERT_TRUE(run.waitUntil(inPhase)) << "the run never got there";
        ASSERT_TRUE(run.freeze());
        caught = inPhase();
        if (!caught)
            run.resume();
    }
    ASSERT_TRUE(caught) << "the run never stood still there";
    run.signal(c.signal);
    if (c.second)
        run.signal(c.second);
    run.resume();
    const CliResult result = run.finish();

    if (c.second) {
        // Whichever the process took first, the other ended it at once.
        EXPECT_TRUE(result.exitCode == 128 + c.signal || result.exitCode == 128 + c.second) << result.exitCode;
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_EQ(result.exitCode, 128 + c.signal);
        EXPECT_EQ(result.err, "Stopped: the file was not changed.\n");
    }
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(output), previous);
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"}) << "no temporary, no lock";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopTest,
    ::testing::Values(Stop{"TermWhileReading", SIGTERM, Phase::Reading},
                      Stop{"TermWhileWriting", SIGTERM, Phase::Writing},
                      Stop{"IntWhileReading", SIGINT, Phase::Reading}, Stop{"HupWhileWriting", SIGHUP, Phase::Writing},
                      Stop{"QuitWhileWriting", SIGQUIT, Phase::Writing},
                      Stop{"TermThenIntWhileReading", SIGTERM, Phase::Reading, SIGINT},
                      Stop{"IntThenTermWhileWriting", SIGINT, Phase::Writing, SIGTERM},
                      Stop{"HupThenQuitWhileWritingAReport", SIGHUP, Phase::Writing, SIGQUIT, true}),
    [](const auto& row) { return std::string(row.param.name); });

const DictionaryRows smallDictionary{
    {{"1", "case"}, {"2", "site"}}, {{"1", "case2site", "3", "site"}}, {"table_case", "table_site"}};

// A run that waits on its database with no time limit: what holds it up,
// the run's arguments, and when it is surely waiting.
struct Wait {
    std::unique_ptr<PostgresDatabase> postgres;
    std::unique_ptr<SqliteDatabase> sqlite;
    std::unique_ptr<SilentServer> silent;
    std::unique_ptr<CData> holder; // the other connection, holding a lock
    QStringList arguments;
    QProcessEnvironment environment;
    std::function<bool(const RunningExtract&)> waiting;
    std::function<void()> afterwards; // what else the end shows
};

// Whether the process has the file open.
bool holdsOpen(qint64 pid, const std::string& path)
{
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(fd.path(), unreadable) == path)
            return true;
    }
    return false;
}

struct Waiting {
    const char* name;
    bool postgres;
    // Makes the wait for a run writing `output`; the test's own lock holder
    // runs without a stop check, as before.
    std::function<void(Wait&, const std::string& output)> make;
};

void PrintTo(const Waiting& c, std::ostream* out)
{
    *out << c.name;
}

// The check's SQLColumns, after the dictionary, waits 100 s for the lock
// taken when the driver wrapper says the call is coming.
void columnsHeldUp(Wait& w, const std::string& output, std::initializer_list<std::pair<QString, QString>> settings)
{
    w.sqlite = std::make_unique<SqliteDatabase>(dictionarySql(smallDictionary), 100000);
    const std::string hold = w.sqlite->path() + ".hold";
    w.arguments = sqliteArguments(w.sqlite->dsn(), output) << "--check";
    w.environment = wrappedDriver({{"RELVANTA_COLUMNS_HOLD", QString::fromStdString(hold)}});
    for (const auto& [name, value] : settings)
        w.environment.insert(name, value);
    w.waiting = [&w, hold](const RunningExtract&) {
        if (!w.holder && fs::exists(hold + ".reached")) {
            Module1::SetConnectString(w.sqlite->dsn());
            w.holder = std::make_unique<CData>("", "");
            w.holder->ExecuteSQL("BEGIN EXCLUSIVE");
            writeFile(hold + ".go", "");
        }
        return w.holder && fs::exists(hold + ".called");
    };
}

const Waiting waits[] = {
    {"PostgresQueryOnALockedTable", true,
     [](Wait& w, const std::string& output) {
         DictionaryRows owned = smallDictionary;
         owned.schema = "sa"; // the owner whose tables the catalogue lists
         w.postgres = std::make_unique<PostgresDatabase>(dictionarySql(owned));
         Module1::SetConnectString(w.postgres->dsn());
         w.holder = std::make_unique<CData>(w.postgres->server().user, w.postgres->server().password);
         w.holder->ExecuteSQL("BEGIN");
         w.holder->ExecuteSQL("LOCK TABLE adp_tbl_name_map IN ACCESS EXCLUSIVE MODE");
         w.arguments = postgresArguments(*w.postgres, output);
         w.waiting = [&w](const RunningExtract&) {
             // The run's query, not one of another test on the same server.
             const auto rows = w.holder->RetrieveGetRows(lockWaitsQuery("adp_tbl_name_map"));
             return rows && (*rows)(0, 0) != "0";
         };
     }},
    {"PostgresLoginToASilentServer", true,
     [](Wait& w, const std::string& output) {
         const auto server = *PostgresServer::fromEnvironment();
         w.silent = std::make_unique<SilentServer>(100s);
         w.arguments = postgresArguments(w.silent->dataSource(server.database), server.user, output);
         w.waiting = [&w](const RunningExtract&) { return w.silent->clients() > 0; };
     }},
    {"SqliteLoginOnALockedDatabase", false,
     [](Wait& w, const std::string& output) {
         // The driver waits 100 s for the lock, reading the schema at login.
         w.sqlite = std::make_unique<SqliteDatabase>(dictionarySql(smallDictionary), 100000);
         Module1::SetConnectString(w.sqlite->dsn());
         w.holder = std::make_unique<CData>("", "");
         w.holder->ExecuteSQL("BEGIN EXCLUSIVE");
         w.arguments = sqliteArguments(w.sqlite->dsn(), output);
         w.waiting = [&w](const RunningExtract& run) { return holdsOpen(run.pid(), w.sqlite->path()); };
     }},
    {"SqliteColumnsOnALockedDatabase", false, [](Wait& w, const std::string& output) { columnsHeldUp(w, output, {}); }},
    {"SqliteColumnsWhoseCancelNeverReturns", false,
     [](Wait& w, const std::string& output) {
         // The stop cancels the call on one thread, which it leaves in its
         // SQLCancel: one cancel, however long the grace.
         columnsHeldUp(w, output, {{"RELVANTA_CANCEL_HANGS", "1"}});
         const std::string log = w.sqlite->path() + ".calls";
         w.environment.insert("RELVANTA_CALLS_LOG", QString::fromStdString(log));
         w.afterwards = [log] {
             std::istringstream lines(readFile(log));
             int cancels = 0;
             for (std::string line; std::getline(lines, line);)
                 cancels += line == "SQLCancel";
             EXPECT_EQ(cancels, 1);
             fs::remove(log);
         };
     }},
};

class StopWhileWaitingTest : public ::testing::TestWithParam<Waiting> { };

TEST_P(StopWhileWaitingTest, EndsAtOnceWithTheFileAsItWas)
{
    const Waiting& c = GetParam();
    if (c.postgres)
        RELVANTA_REQUIRE_POSTGRES();
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const std::string previous = fixtureText("worked-example.txt");
    writeFile(output, previous);
    Wait wait;
    c.make(wait, output);

    RunningExtract run(wait.arguments, c.postgres ? PostgresServer::fromEnvironment()->password + "\n" : "",
                       wait.environment);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitUntil([&] { return wait.waiting(run); })) << "the run never waited: " << run.finish().err;
    const auto signalled = std::chrono::steady_clock::now();
    run.signal(SIGTERM);
    const CliResult result = run.finish();
    const auto took = std::chrono::steady_clock::now() - signalled;

    // Measured at about 0.1 s (0.8 s for SQLite, whose driver does not end its
    // wait when cancelled); the waits themselves last 100 s.
    RecordProperty("stopped_after_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took, 20s);
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    EXPECT_EQ(result.err, "Stopped: the file was not changed.\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(output), previous);
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"}) << "no temporary, no lock";
    if (wait.silent) {
        EXPECT_EQ(wait.silent->clients(), 1) << "no second login after the stop";
    }
    if (wait.afterwards)
        wait.afterwards();
}

INSTANTIATE_TEST_SUITE_P(Waits, StopWhileWaitingTest, ::testing::ValuesIn(waits),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Stop, AStandardErrorThatNoOneReadsDoesNotEndTheRun)
{
    // The previous file is no import file, which is said on standard error
    // before the file is written; nobody reads that pipe.
    SqliteDatabase db(dictionarySql(smallDictionary));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    writeFile(output, "not an import file\r\n");
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] {
        int ends[2];
        if (pipe(ends) == 0) {
            close(ends[0]);
            dup2(ends[1], STDERR_FILENO);
            close(ends[1]);
        }
    });
    process.start(QStringLiteral(RELVANTA_EXTRACT), sqliteArguments(db.dsn(), output));
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "not ended by SIGPIPE";
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_NE(readFile(output).find("CREATE PK SALESDB.sa.table_site"), std::string::npos) << readFile(output);
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"}) << "no temporary, no lock";
}

} // namespace

namespace {

TEST(Stop, AStopWhileTheRunWaitsForThePreviousFileLeavesItAsItWas)
{
    // A small dictionary and a large previous file: the run has written its
    // statements long before that file is read, and waits for it before
    // putting the new file in its place.
    SqliteDatabase db(dictionarySql(smallDictionary));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    std::string previous;
    for (int i = 0; previous.size() < (64u << 20); ++i)
        previous += "CREATE REL case2site" + std::to_string(i) +
                    "\r\nCHI CLARIFY.sa.table_site\r\nPAR CLARIFY.sa.table_case\r\n(objid = case2site);\r\n\r\n";
    writeFile(output, previous);

    RunningExtract run(sqliteArguments(db.dsn(), output));
    ASSERT_TRUE(run.started());
    const auto writing = [&] {
        const Names names = namesIn(folder.path(""));
        return std::ranges::any_of(names, [](const std::string& name) { return isTemporaryOf(name, "out.txt"); });
    };
    bool caught = false;
    for (int attempt = 0; attempt < 100 && !caught; ++attempt) {
        ASSERT_TRUE(run.waitUntil(writing)) << "the run never wrote";
        ASSERT_TRUE(run.freeze());
        caught = writing();
        if (!caught)
            run.resume();
    }
    ASSERT_TRUE(caught) << "the run never stood still while writing";
    run.signal(SIGTERM);
    run.resume();
    const CliResult result = run.finish();

    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    EXPECT_EQ(result.err, "Stopped: the file was not changed.\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(output), previous);
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"}) << "no temporary, no lock";
}

} // namespace
