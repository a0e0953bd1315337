#include "ChangeSummary.h"
#include "CliHarness.h"
#include "DictionarySql.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <istream>
#include <streambuf>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string saved(const std::string& output, int relationships, int primaryKeys)
{
    const auto counted = [](int count, const std::string& what) {
        return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
    };
    return "Saved to: " + output + " (" + counted(relationships, "relationship statement") + ", " +
           counted(primaryKeys, "primary-key statement") + ")\n";
}

TEST(Changes, ADictionaryExtractedTwice)
{
    SqliteDatabase db(dictionarySql({{{"1", "case"}, {"2", "site"}, {"3", "tag"}},
                                     {{"1", "case2site", "3", "site"},
                                      {"1", "case2tag", "3", "tag"},
                                      {"1", "case2note", "3", "site", "0", "", "1", "case_lowid", "case_type"}},
                                     {"table_case", "table_site", "table_tag"}}));
    TestFolder folder;
    const std::string output = folder.path("out.txt");

    const CliResult first = runExtract(sqliteArguments(db.dsn(), output, "CLARIFY"));
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, saved(output, 3, 3)) << "no previous file, no changes";

    db.run("DELETE FROM adp_sch_rel_info WHERE rel_name = 'case2tag';"
           "INSERT INTO adp_sch_rel_info VALUES (1, 'case2user', 3, 'user', 0, 0, '', NULL, 0, NULL, NULL);"
           "UPDATE adp_sch_rel_info SET rel_phy_name = 'case_highid' WHERE rel_name = 'case2note';"
           "DROP TABLE table_tag;");
    const CliResult second = runExtract(sqliteArguments(db.dsn(), output, "CLARIFY"));
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err, findingsLine(1)) << "table_user is not in the catalogue";
    EXPECT_EQ(second.out, saved(output, 3, 2) + "Changes since the previous file:\n"
                                                "  relationship statements: 2 added, 2 removed\n"
                                                "    added    case2note\n"
                                                "    added    case2user\n"
                                                "    removed  case2note\n"
                                                "    removed  case2tag\n"
                                                "  primary-key statements: 0 added, 1 removed\n"
                                                "    removed  CLARIFY.sa.table_tag\n");

    // The file is the one a run without a previous file writes.
    const std::string fresh = folder.path("fresh.txt");
    ASSERT_EQ(runExtract(sqliteArguments(db.dsn(), fresh, "CLARIFY")).exitCode, 0);
    EXPECT_EQ(readFile(output), readFile(fresh));

    const CliResult unchanged = runExtract(sqliteArguments(db.dsn(), output, "CLARIFY"));
    EXPECT_EQ(unchanged.out, saved(output, 3, 2) + "Changes since the previous file:\n"
                                                   "  relationship statements: 0 added, 0 removed\n"
                                                   "  primary-key statements: 0 added, 0 removed\n");
}

TEST(Changes, APreviousFileOfOtherTextIsSaidOnceAndIgnored)
{
    SqliteDatabase db(dictionarySql({{{"1", "case"}}, {{"1", "case2site", "3", "site"}}, {"table_case"}}));
    TestFolder folder;
    const std::string output = folder.path("notes.txt");
    const std::string fresh = folder.path("fresh.txt");
    ASSERT_EQ(runExtract(sqliteArguments(db.dsn(), fresh)).exitCode, 0);

    for (const std::string& other : {std::string("Dear administrator,\r\nthe schema changed.\r\n"),
                                     std::string("CREATE REL unix\nCHI a\n\n"), std::string("CREATE PK \0x\r\n", 14)}) {
        writeFile(output, other);
        const CliResult result = runExtract(sqliteArguments(db.dsn(), output));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "The previous file is not an import file, so no changes are shown: " + output + "\n" +
                                  findingsLine(1));
        EXPECT_EQ(result.out, "Saved to: " + output + " (1 relationship statement, 1 primary-key statement)\n");
        EXPECT_EQ(readFile(output), readFile(fresh));
    }
}

// A run of relvanta-extract forked from this process, and its peak memory
// as the system accounts it (wait4). The child's count starts from what this
// process holds when it forks.
struct MeasuredRun {
    CliResult result;
    long peakKiB = 0;
};

MeasuredRun runMeasured(const QStringList& arguments, const TestFolder& folder)
{
    PrivateOdbcIni::instance(); // ODBCINI is set before the child inherits it
    std::vector<QByteArray> words{QByteArray(RELVANTA_EXTRACT)};
    for (const QString& argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string out = folder.path("measured.out");
    const std::string err = folder.path("measured.err");
    MeasuredRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(127);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "cannot fork";
        return run;
    }
    int status = 0;
    rusage usage{};
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    pid_t ended = 0;
    while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        ADD_FAILURE() << "relvanta-extract did not end";
    } else if (!WIFEXITED(status)) {
        ADD_FAILURE() << "relvanta-extract crashed";
    } else {
        run.result.exitCode = WEXITSTATUS(status);
    }
    run.result.out = readFile(out);
    run.result.err = readFile(err);
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// `head`, then 'x' up to `size` bytes, written a block at a time.
void writeLarge(const std::string& path, const std::string& head, std::uint64_t size)
{
    writeFile(path, head);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const std::string block(1 << 20, 'x');
    for (std::uint64_t left = size - head.size(); left > 0 && out;) {
        const std::uint64_t part = std::min<std::uint64_t>(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(part));
        left -= part;
    }
    ASSERT_TRUE(out) << "cannot write " << path;
}

TEST(Changes, APreviousFileWithoutALineBreakCostsItsStartNotItsSize)
{
    SqliteDatabase db(dictionarySql({{{"1", "case"}}, {{"1", "case2site", "3", "site"}}, {"table_case"}}));
    TestFolder folder;
    const std::string output = folder.path("out.txt");
    ASSERT_EQ(runExtract(sqliteArguments(db.dsn(), output)).exitCode, 0);
    const std::string written = readFile(output);
    // What a run that replaces an import file takes, measured alike.
    const MeasuredRun usual = runMeasured(sqliteArguments(db.dsn(), output), folder);
    ASSERT_EQ(usual.result.exitCode, 0) << usual.result.err;
    ASSERT_NE(usual.result.out.find("Changes since the previous file:"), std::string::npos) << usual.result.out;

    constexpr std::uint64_t size = std::uint64_t{256} << 20;
    for (const std::string head : {"", "CREATE REL "}) {
        SCOPED_TRACE("after \"" + head + "\"");
        writeLarge(output, head, size);
        const MeasuredRun run = runMeasured(sqliteArguments(db.dsn(), output), folder);
        EXPECT_EQ(run.result.exitCode, 0);
        EXPECT_EQ(run.result.err, "The previous file is not an import file, so no changes are shown: " + output + "\n" +
                                      findingsLine(1));
        EXPECT_EQ(run.result.out, "Saved to: " + output + " (1 relationship statement, 1 primary-key statement)\n");
        EXPECT_EQ(readFile(output), written);
        EXPECT_LT(run.peakKiB - usual.peakKiB, static_cast<long>(size / 1024 / 16))
            << "peak " << run.peakKiB << " KiB, " << usual.peakKiB << " KiB with an import file";
    }
}

TEST(Changes, TenNamesOfEachKindUnlessAllAreAskedFor)
{
    DictionaryRows rows{{{"1", "case"}}, {}, {"table_case"}};
    for (int i = 10; i < 22; ++i)
        rows.relations.push_back({"1", "case2site" + std::to_string(i), "3", "site"});
    SqliteDatabase db(dictionarySql(rows));
    TestFolder folder;
    const std::string output = folder.path("out.txt");

    std::string firstTen;
    std::string added;
    for (int i = 10; i < 22; ++i) {
        added += "    added    case2site" + std::to_string(i) + "\n";
        if (i == 19)
            firstTen = added;
    }
    const std::string header = saved(output, 12, 1) + "Changes since the previous file:\n"
                                                      "  relationship statements: 12 added, 0 removed\n";
    const std::string footer = "  primary-key statements: 1 added, 0 removed\n"
                               "    added    CLARIFY.sa.table_case\n";

    // An empty file is an import file without statements.
    writeFile(output, "");
    const CliResult some = runExtract(sqliteArguments(db.dsn(), output, "CLARIFY"));
    EXPECT_EQ(some.out, header + firstTen + "    ... 2 more added (--changes lists all)\n" + footer);

    writeFile(output, "");
    const CliResult all = runExtract(sqliteArguments(db.dsn(), output, "CLARIFY") << "--changes");
    EXPECT_EQ(all.out, header + added + footer);
}

TEST(Changes, ImportFilesAreComparedAsWholeStatements)
{
    const auto statements = indexImportFile("CREATE REL a\r\nCHI X.o.table_b\r\nPAR X.o.table_c\r\n(objid = a);\r\n\r\n"
                                            "CREATE PK X.o.table_b\r\n  COLS (objid);\r\n\r\n"
                                            "CREATE REL cut\r\nCHI X.o.tab");
    ASSERT_TRUE(statements);
    std::vector<std::pair<std::string, bool>> read;
    for (const auto& s : statements->statements())
        read.emplace_back(statements->name(s), s.primaryKey);
    EXPECT_EQ(read, (std::vector<std::pair<std::string, bool>>{{"a", false}, {"X.o.table_b", true}, {"cut", false}}));

    EXPECT_TRUE(indexImportFile(""));
    EXPECT_FALSE(indexImportFile("CREATE REL a\r\n\r\nsomething else\r\n\r\n"));
    EXPECT_FALSE(indexImportFile("CREATE REL a\r\nline\rwith a CR\r\n\r\n"));
    EXPECT_FALSE(indexImportFile("CREATE REL a\nwith a bare LF\r\n\r\n"));

    // A join that changed is a statement removed and one added; a statement
    // written twice counts twice.
    const auto before = indexImportFile("CREATE REL a\r\n(objid = x);\r\n\r\nCREATE PK t\r\n\r\n");
    const auto after = indexImportFile("CREATE REL a\r\n(objid = y);\r\n\r\nCREATE PK t\r\n\r\nCREATE PK t\r\n\r\n");
    const StatementChanges changes = compareImportFiles(*before, *after);
    EXPECT_EQ(changes.relationshipsAdded, std::vector<std::string>{"a"});
    EXPECT_EQ(changes.relationshipsRemoved, std::vector<std::string>{"a"});
    EXPECT_EQ(changes.primaryKeysAdded, std::vector<std::string>{"t"});
    EXPECT_TRUE(changes.primaryKeysRemoved.empty());
}

// A stream of `head` and then 'x', `size` bytes in all, made as it is read
// and never held; it counts the bytes taken from it.
class MadeStream : public std::streambuf {
public:
    MadeStream(std::string head, std::uint64_t size) : head_(std::move(head)), size_(size) { }
    std::uint64_t taken() const noexcept { return taken_; }

protected:
    int_type underflow() override
    {
        if (taken_ == size_)
            return traits_type::eof();
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), size_ - taken_));
        for (std::size_t i = 0; i < count; ++i)
            block_[i] = taken_ + i < head_.size() ? head_[taken_ + i] : 'x';
        taken_ += count;
        setg(block_.data(), block_.data(), block_.data() + count);
        return traits_type::to_int_type(block_[0]);
    }

private:
    std::string head_;
    std::uint64_t size_;
    std::uint64_t taken_ = 0;
    std::vector<char> block_ = std::vector<char>(4096);
};

TEST(Changes, AFileIsJudgedFromItsStartWhateverFollows)
{
    constexpr std::uint64_t size = std::uint64_t{256} << 20;
    const struct {
        const char* what;
        std::string head;
        std::uint64_t readUpTo;
    } cases[] = {
        {"no keyword", "", longestImportLine / 4},
        {"a keyword cut", "CREATE P", longestImportLine / 4},
        {"a keyword and no line break", "CREATE PK ", 2 * longestImportLine},
        {"a statement, then no line break", "CREATE REL a\r\n(objid = a);\r\n\r\nCREATE PK t", 2 * longestImportLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MadeStream made(c.head, size);
        std::istream in(&made);
        EXPECT_FALSE(indexImportFile(in));
        EXPECT_LT(made.taken(), c.readUpTo);
    }
}

} // namespace
