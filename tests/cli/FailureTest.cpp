#include "CliHarness.h"
#include "DictionarySql.h"
#include "PostgresDatabase.h"
#include "SqlStateText.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <chrono>

namespace {

const std::string incomplete = "\n\nThe file is incomplete and will not be imported.\nIncomplete: ";

std::string extractionFailure(const std::string& description, const std::string& output)
{
    return "The schema extraction did not finish:\n\n" + description + incomplete + output + "\n";
}

DictionaryRows manyRelations(int count)
{
    DictionaryRows rows{{{"1", "case"}, {"2", "site"}}, {}, {"table_case", "table_site"}};
    for (int i = 0; i < count; ++i)
        rows.relations.push_back({"1", "case2site_relation_" + std::to_string(i), "3", "site"});
    return rows;
}

QStringList postgresArguments(const PostgresDatabase& db, const std::string& output)
{
    return {"--dsn", QString::fromStdString(db.dsn()), "--uid", QString::fromStdString(db.server().user),
            "--password-stdin", "--db-type", "Oracle", "--owner", "sa", "--alias", "CLARIFY",
            "--output", QString::fromStdString(output)};
}

TEST(Failures, ANullRelationNameEndsWith1AndSaysTheFileIsIncomplete)
{
    DictionaryRows rows = manyRelations(2);
    rows.relations.push_back({"1", std::nullopt, "3", "site"});
    SqliteDatabase db(dictionarySql(rows));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    const CliResult result = runExtract(sqliteArguments(db.dsn(), output));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, extractionFailure("Invalid use of Null", output));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(output), "") << "the reading failed before the file was opened";
}

TEST(Failures, AFullDiskEndsWith1AndSaysTheFileIsIncomplete)
{
    SqliteDatabase db(dictionarySql(manyRelations(3000)));
    const CliResult result = runExtract(sqliteArguments(db.dsn(), "/dev/full"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, extractionFailure("No space left on device", "/dev/full"));
    EXPECT_EQ(result.out, "");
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
    EXPECT_EQ(badPassword.err.rfind("Error: ", 0), 0u) << badPassword.err;
    EXPECT_TRUE(badPassword.err.ends_with("\nConnection Failed...\n")) << badPassword.err;
    EXPECT_EQ(badPassword.err.find(wrong), std::string::npos);

    QStringList down = postgresArguments(db, output);
    down[1] = QString::fromStdString(dataSourceWithNoServer());
    const CliResult noServer = runExtract(down, db.server().password + "\n");
    EXPECT_EQ(noServer.exitCode, 1);
    EXPECT_EQ(noServer.err.rfind("Error: ", 0), 0u) << noServer.err;
    EXPECT_TRUE(noServer.err.ends_with("\nConnection Failed...\n")) << noServer.err;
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
        psql_.write(QByteArray::fromStdString("BEGIN; LOCK TABLE " + table +
                                              " IN ACCESS EXCLUSIVE MODE; SELECT 'locked';\n"));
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
    PostgresDatabase db(dictionarySql(manyRelations(50)) + "CREATE SCHEMA sa; CREATE TABLE sa.table_case (objid INTEGER);");
    TestFolder folder;
    const std::string output = folder.path("out.txt");

    QProcess extract;
    {
        // The verification gets through; the run's first dictionary query waits for the lock.
        TableLock lock(db, "adp_sch_rel_info");
        extract.start(QStringLiteral(RELVANTA_EXTRACT), postgresArguments(db, output));
        ASSERT_TRUE(extract.waitForStarted(30000));
        extract.write(QByteArray::fromStdString(db.server().password + "\n"));
        ASSERT_TRUE(extract.waitForBytesWritten(30000));
        extract.closeWriteChannel();
        ASSERT_TRUE(sessionWaitsForALock(db)) << "relvanta-extract never reached the dictionary";
        db.run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
               "AND wait_event_type = 'Lock';");
    }
    ASSERT_TRUE(extract.waitForFinished(120000));
    EXPECT_EQ(extract.exitCode(), 1);
    const std::string err = extract.readAllStandardError().toStdString();
    EXPECT_EQ(err.rfind("The schema extraction did not finish:\n\n", 0), 0u) << err;
    EXPECT_TRUE(err.ends_with(incomplete + output + "\n")) << err;
    EXPECT_EQ(extract.readAllStandardOutput().toStdString(), "");
    EXPECT_EQ(readFile(output), "");
}

} // namespace
