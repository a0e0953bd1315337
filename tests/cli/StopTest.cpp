// SIGTERM, SIGINT and SIGHUP stop a running relvanta-extract at its next
// pump (per dictionary row while reading, per relation while writing); the
// file stays as it was.
#include "CliHarness.h"
#include "DictionarySql.h"
#include "FixtureText.h"
#include "FolderContents.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

enum class Phase {
    Reading, // the write test has locked the file, no temporary yet
    Writing, // the temporary is being written
};

struct Stop {
    const char* name;
    int signal;
    Phase phase;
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
    RunningExtract run(sqliteArguments(db.dsn(), output));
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
    run.resume();
    const CliResult result = run.finish();

    EXPECT_EQ(result.exitCode, 128 + c.signal);
    EXPECT_EQ(result.err, "Stopped: the file was not changed.\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(output), previous);
    EXPECT_EQ(namesIn(folder.path("")), Names{"out.txt"}) << "no temporary, no lock";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopTest,
                         ::testing::Values(Stop{"TermWhileReading", SIGTERM, Phase::Reading},
                                           Stop{"TermWhileWriting", SIGTERM, Phase::Writing},
                                           Stop{"IntWhileReading", SIGINT, Phase::Reading},
                                           Stop{"HupWhileWriting", SIGHUP, Phase::Writing}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
