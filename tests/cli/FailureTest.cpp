#include "CliHarness.h"
#include "DictionarySql.h"
#include "FixtureText.h"
#include "FolderContents.h"
#include "PostgresDatabase.h"
#include "SmallDisk.h"
#include "SqlStateText.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <filesystem>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

DictionaryRows manyRelations(int count)
{
    DictionaryRows rows{{{"1", "case"}, {"2", "site"}}, {}, {"table_case", "table_site"}};
    for (int i = 0; i < count; ++i)
        rows.relations.push_back({"1", "case2site_relation_" + std::to_string(i), "3", "site"});
    return rows;
}

const std::string lineBreak = "holds a line break, which would split its statement in the import file";
const std::string nulByte = "holds a NUL byte, which would cut its statement in the import file";
// Served as a NUL by the driver of driverReturningNul().
const std::string nul = "\x01";

TEST(Failures, ADictionaryValueThatCannotBeTakenSaysWhereAndLeavesTheFileAsItWas)
{
    // A good import file from an earlier run.
    const std::string previous = fixtureText("worked-example.txt");
    struct Case {
        const char* what;
        std::vector<NameMapRow> nameMap;    // added to manyRelations(2)
        std::vector<RelationRow> relations; // added to manyRelations(2)
        std::string sql;                    // run after the rows
        std::string reason;
        bool nulFromDriver = false;
    };
    const Case cases[] = {
        {"a Null rel_name",
         {},
         {{"1", std::nullopt, "3", "site"}},
         "",
         "adp_sch_rel_info, row type_id 1 rel_name 'Null': rel_name is Null"},
        {"a Null rel_type",
         {},
         {{"123", "case2site", std::nullopt, "site"}},
         "",
         "adp_sch_rel_info, row type_id 123 rel_name 'case2site': rel_type is Null"},
        {"a rel_type that is no number",
         {},
         {{"1", "case2site", "abc", "site"}},
         "",
         "adp_sch_rel_info, row type_id 1 rel_name 'case2site': rel_type: Type mismatch: abc"},
        {"a Null type_name", {{"7", std::nullopt}}, {}, "", "adp_tbl_name_map, row type_id 7: type_name is Null"},
        {"CR LF in a rel_name",
         {},
         {{"1", "case2site", "3", "site"}},
         "UPDATE adp_sch_rel_info SET rel_name = 'case2' || char(13) || char(10) || 'site' "
         "WHERE rel_name = 'case2site';",
         "adp_sch_rel_info, row type_id 1 rel_name 'case2\\r\\nsite': rel_name " + lineBreak},
        {"LF in the inv_rel_name of a relation to a child",
         {},
         {{"1", "case2note", "1", "note", "0", "note2\ncase"}},
         "",
         "adp_sch_rel_info, row type_id 1 rel_name 'case2note': inv_rel_name " + lineBreak},
        {"LF in a target_name",
         {},
         {{"1", "case2x", "3", "x\ny"}},
         "",
         "adp_sch_rel_info, row type_id 1 rel_name 'case2x': target_name " + lineBreak},
        {"CR in a type_name",
         {{"7", "note"}},
         {},
         "UPDATE adp_tbl_name_map SET type_name = 'no' || char(13) || 'te' WHERE type_id = 7;",
         "adp_tbl_name_map, row type_id 7: type_name " + lineBreak},
        {"CR LF and a whole statement in a rel_name",
         {},
         {{"1", "case2site", "3", "site"}},
         "UPDATE adp_sch_rel_info SET rel_name = 'case2site' || char(13, 10, 13, 10) || "
         "'CREATE PK INJ.inj.table_injected' || char(13, 10) || '  COLS (objid);' WHERE rel_name = 'case2site';",
         "adp_sch_rel_info, row type_id 1 rel_name 'case2site\\r\\n\\r\\nCREATE PK INJ.inj.table_injected\\r\\n  "
         "COLS (objid);': rel_name " +
             lineBreak},
        {"a NUL in a short target_name",
         {},
         {{"1", "case2x", "3", "x" + nul + "y"}},
         "",
         "adp_sch_rel_info, row type_id 1 rel_name 'case2x': target_name " + nulByte,
         true},
        {"a NUL at byte 100 of a 10,000-byte inv_rel_name",
         {},
         {{"1", "case2note", "1", "note", "0", std::string(100, 'n') + nul + std::string(9899, 'c')}},
         "",
         "adp_sch_rel_info, row type_id 1 rel_name 'case2note': inv_rel_name " + nulByte,
         true},
        {"a NUL in a rel_name",
         {},
         {{"1", "case" + nul + "2site", "3", "site"}},
         "",
         "adp_sch_rel_info, row type_id 1 rel_name 'case\\02site': rel_name " + nulByte,
         true},
        {"a NUL in a type_name",
         {{"7", "no" + nul + "te"}},
         {},
         "",
         "adp_tbl_name_map, row type_id 7: type_name " + nulByte,
         true},
    };
    for (const auto& c : cases) {
        DictionaryRows rows = manyRelations(2);
        rows.nameMap.insert(rows.nameMap.end(), c.nameMap.begin(), c.nameMap.end());
        rows.relations.insert(rows.relations.end(), c.relations.begin(), c.relations.end());
        SqliteDatabase db(dictionarySql(rows) + c.sql);
        TestFolder folder;
        const std::string output = folder.path("out.txt");
        writeFile(output, previous);
        const CliResult result = runExtract(sqliteArguments(db.dsn(), output), {},
                                            c.nulFromDriver ? driverReturningNul() : QProcessEnvironment());
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_EQ(result.err, extractionFailure(c.reason, output)) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(readFile(output), previous) << c.what;
        EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"}) << c.what << ": no temporary, no lock";
    }
}

TEST(Failures, AFailedRunWithoutAPreviousFileWritesNone)
{
    DictionaryRows rows = manyRelations(2);
    rows.relations.push_back({"1", std::nullopt, "3", "site"});
    SqliteDatabase db(dictionarySql(rows));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const CliResult result = runExtract(sqliteArguments(db.dsn(), output));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              extractionFailure("adp_sch_rel_info, row type_id 1 rel_name 'Null': rel_name is Null", output, false));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(namesIn(folder.path("")), Names{});
}

TEST(Failures, AFullDiskUnderARegularFileLeavesItAsItWas)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    SqliteDatabase db(dictionarySql(manyRelations(3000)));
    const std::string output = disk.path("out.txt");
    const std::string previous = fixtureText("worked-example.txt");
    writeFile(output, previous);
    const CliResult result = runExtract(sqliteArguments(db.dsn(), output));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, extractionFailure("No space left on device", output));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(output), previous);
    EXPECT_EQ(namesIn(disk.folder()), Names{"out.txt"});
}

TEST(Failures, AFullDeviceIsWrittenDirectlyAndEndsWith1)
{
    SqliteDatabase db(dictionarySql(manyRelations(3000)));
    const CliResult result = runExtract(sqliteArguments(db.dsn(), "/dev/full"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "The schema extraction did not finish:\n\nNo space left on device\n\n"
                          "What was written there is incomplete and will not be imported.\nNot saved: /dev/full\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists("/dev/" + lockOf("full")));
}

TEST(Failures, AWrongPasswordOrAServerThatIsDownEndWith1AndConnectionFailed)
{
    RELVANTA_REQUIRE_POSTGRES();
    PostgresDatabase db(dictionarySql({{}, {}, {"table_case"}, "sa"}));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const std::string wrong = "not-" + db.server().password;

    const CliResult badPassword = runExtract(postgresArguments(db, output), wrong + "\n");
    EXPECT_EQ(badPassword.exitCode, 1);
    // The driver's own words follow, which tell the two apart.
    EXPECT_EQ(badPassword.err.rfind("Error: ", 0), 0u) << badPassword.err;
    EXPECT_NE(badPassword.err.find("\nConnection Failed...\n08001: "), std::string::npos) << badPassword.err;
    EXPECT_NE(badPassword.err.find("password authentication failed"), std::string::npos) << badPassword.err;
    EXPECT_EQ(badPassword.err.find(wrong), std::string::npos);

    QStringList down = postgresArguments(db, output);
    down[1] = QString::fromStdString(dataSourceWithNoServer());
    const CliResult noServer = runExtract(down, db.server().password + "\n");
    EXPECT_EQ(noServer.exitCode, 1);
    EXPECT_EQ(noServer.err.rfind("Error: ", 0), 0u) << noServer.err;
    EXPECT_NE(noServer.err.find("\nConnection Failed...\n08001: "), std::string::npos) << noServer.err;
    EXPECT_NE(noServer.err.find("Connection refused"), std::string::npos) << noServer.err;
    EXPECT_FALSE(std::filesystem::exists(output));
}

// A session of its own that holds a table locked until it is released.
class TableLock {
public:
    TableLock(const PostgresDatabase& db, const std::string& table)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSWORD", QString::fromStdString(db.server().password));
        psql_.setProcessEnvironment(env);
        const auto& server = db.server();
        psql_.start(QString::fromStdString(server.binDir.empty() ? "psql" : server.binDir + "/psql"),
                    {"-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", QString::fromStdString(server.host), "-p",
                     QString::fromStdString(server.port), "-U", QString::fromStdString(server.user), "-d",
                     QString::fromStdString(db.name())});
        psql_.write(
            QByteArray::fromStdString("BEGIN; LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE; SELECT 'locked';\n"));
        QByteArray answer;
        while (!answer.contains("locked") && psql_.waitForReadyRead(30000))
            answer += psql_.readAllStandardOutput();
        if (!answer.contains("locked"))
            throw std::runtime_error("the table could not be locked");
    }
    ~TableLock()
    {
        psql_.write("COMMIT;\n");
        psql_.closeWriteChannel();
        psql_.waitForFinished(30000);
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    QProcess psql_;
};

// Waits (bounded) until a session of the database waits for a lock.
bool sessionWaitsForALock(const PostgresDatabase& db)
{
    for (int attempt = 0; attempt < 600; ++attempt) {
        try {
            db.run("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE datname = current_database() "
                   "AND wait_event_type = 'Lock') THEN RAISE EXCEPTION 'none yet'; END IF; END $$;");
            return true;
        } catch (const std::runtime_error&) {
            QThread::msleep(100);
        }
    }
    return false;
}

TEST(Failures, AConnectionCutWhileTheDictionaryIsReadEndsWith1)
{
    RELVANTA_REQUIRE_POSTGRES();
    PostgresDatabase db(dictionarySql(manyRelations(50)) +
                        "CREATE SCHEMA sa; CREATE TABLE sa.table_case (objid INTEGER);");
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const std::string previous = fixtureText("worked-example.txt");
    writeFile(output, previous);

    std::optional<RunningExtract> extract;
    {
        // The verification gets through; the run's first dictionary query waits for the lock.
        TableLock lock(db, "adp_sch_rel_info");
        extract.emplace(postgresArguments(db, output), db.server().password + "\n");
        ASSERT_TRUE(extract->started());
        ASSERT_TRUE(sessionWaitsForALock(db)) << "relvanta-extract never reached the dictionary";
        db.run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
               "AND wait_event_type = 'Lock';");
    }
    const CliResult result = extract->finish();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("The schema extraction did not finish:\n\n", 0), 0u) << result.err;
    EXPECT_TRUE(result.err.ends_with("\n\nThe file was not changed.\nNot saved: " + output + "\n")) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(output), previous);
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"});
}

} // namespace

namespace {

// Every thread's stack is made 4 GB (glibc takes the stack limit for it)
// and the address space limited to 2 GB beyond so many stacks: the run can
// then have that many threads at once and no more, the program's own
// mappings fitting in the 2 GB. From none up: each count stops it at a
// later thread, until it has what it needs.
TEST(Failures, AThreadThatCannotStartFailsTheRunWithTheFileAsItWas)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory takes no address space limit";
#endif
    constexpr unsigned long long gigabyte = 1ull << 30;
    // Enough relations for the writing pass's threads; a previous file for
    // its reader, a report for the statements heard.
    SqliteDatabase db(dictionarySql({{{"0", "site"}}, {}, {"table_site"}}) + generatedRelationsSql(10, 1000));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const std::string previous = fixtureText("worked-example.txt");
    const QStringList arguments = sqliteArguments(db.dsn(), output) << "--report" << folder.qpath("report.html");
    int threads = 0;
    for (; threads <= 12; ++threads) {
        writeFile(output, previous);
        ASSERT_EQ(::chown(output.c_str(), 65534, 65534), 0) << "nobody's file";
        const CliResult result = runExtract(arguments, {}, {}, FilePermissions::AnotherUser,
                                            {.addressSpace = (4 * threads + 2) * gigabyte, .stack = 4 * gigabyte});
        if (result.exitCode == 0)
            break;
        EXPECT_EQ(result.exitCode, 1) << threads << " threads: " << result.err;
        EXPECT_NE(result.err.find("The system could not start a thread for the run: Resource temporarily unavailable"),
                  std::string::npos)
            << threads << " threads: " << result.err;
        EXPECT_EQ(readFile(output), previous) << threads << " threads";
        EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"}) << threads << " threads: no temporary, no lock";
    }
    EXPECT_GT(threads, 0) << "a run without threads";
    EXPECT_LE(threads, 12) << "the run never had enough";
    EXPECT_NE(readFile(output), previous);
}

} // namespace
