// Extraction benchmark: whole relvanta-extract processes against floor
// programs (bench/floor/): two that only read the two dictionary queries,
// and the job floor, which does all an extraction must and nothing more, on
// dictionaries of growing size, on SQLite and, when the test cluster is up,
// on PostgreSQL. The runs of one case are interleaved (floor, bound floor,
// job floor, fresh extraction, extraction with a previous file, fresh
// extraction with its report page, again and again) so that a busy machine
// slows them alike; medians are reported. Each run is a child process of
// its own, its wall time, CPU time and peak memory from wait4; --one-core
// pins every one of them to one processor, so that no figure is bought by
// idle cores. At 4,000 types it times, in its own process, the reading of
// the listed tables' columns that --check and --report add.
//
// Usage: relvanta-bench [--quick] [--rounds N] [--one-core [CPU]] [--extract PROGRAM] [CASE...]   CASE: sqlite-1k
// sqlite-4k sqlite-40k sqlite-1m pg-4k pg-1m (default: all)
//        relvanta-bench --sql TYPES RELATIONS_PER_TYPE   (the SQL of a dictionary)
//        relvanta-bench --pages FOLDER TYPES[xRELATIONS][+HUB]...   (report pages, for a browser;
//                 RELATIONS a type, 25 unless given; HUB: pairs more of the first type, a hub table)

#include "CData.h"
#include "COrder.h"
#include "CatalogueColumns.h"
#include "CatalogueQueries.h"
#include "DictionaryGenerator.h"
#include "Module1.h"
#include "OutputSlot.h"
#include "PostgresDatabase.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 0;
    double cpuSeconds = 0; // user and system
    long peakKiB = 0;
};

double secondsOf(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// With --one-core, every measured program runs on this processor alone.
std::optional<int> oneCore;

// The program measured: relvanta-extract of this build, or another build's with --extract.
std::string extractProgram = RELVANTA_EXTRACT;

// Starts a program with its arguments, gives it `input` on standard input,
// and waits; standard output is discarded, standard error kept in `log`.
Run spawnAndWait(const std::vector<std::string>& argv, const std::string& input, const std::string& log)
{
    int in[2];
    if (pipe(in) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> pinned;
    if (oneCore)
        pinned = {"/usr/bin/taskset", "-c", std::to_string(*oneCore)};
    pinned.insert(pinned.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (const auto& a : pinned)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (rc != 0) {
        close(in[1]);
        return {-1, 0, rc};
    }
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0)
        std::perror("bench: write");
    close(in[1]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, 0, status};
    return {seconds, secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime), usage.ru_maxrss};
}

// A process forked while the benchmark is still small that starts every
// measured run: a child's peak memory counts that of the process it was
// started from (Linux keeps the high-water mark across exec), and the
// benchmark itself grows with the dictionaries it generates.
class Launcher {
public:
    Launcher()
    {
        int request[2], reply[2];
        if (pipe(request) != 0 || pipe(reply) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            close(request[1]);
            close(reply[0]);
            serve(request[0], reply[1]);
            _exit(0);
        }
        close(request[0]);
        close(reply[1]);
        request_ = request[1];
        reply_ = reply[0];
    }
    ~Launcher()
    {
        close(request_);
        close(reply_);
        waitpid(pid_, nullptr, 0);
    }
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    Run run(std::vector<std::string> argv, const std::string& input, const std::string& log)
    {
        const std::string program = argv.front();
        argv.push_back(input);
        argv.push_back(log);
        std::string message;
        for (const auto& a : argv)
            message += std::to_string(a.size()) + ':' + a;
        const std::string framed = std::to_string(argv.size()) + ';' + message;
        const std::uint64_t size = framed.size();
        writeAll(request_, &size, sizeof size);
        writeAll(request_, framed.data(), framed.size());
        Run result;
        readAll(reply_, &result, sizeof result);
        if (result.seconds < 0) {
            std::fprintf(stderr, "bench: %s failed (status %ld), see %s\n", program.c_str(), result.peakKiB,
                         log.c_str());
            throw std::runtime_error("a measured run failed");
        }
        return result;
    }

private:
    static void writeAll(int fd, const void* data, std::size_t size)
    {
        for (auto p = static_cast<const char*>(data); size > 0;) {
            const ssize_t n = write(fd, p, size);
            if (n <= 0)
                throw std::runtime_error("launcher pipe broken");
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    static bool readAll(int fd, void* data, std::size_t size)
    {
        for (auto p = static_cast<char*>(data); size > 0;) {
            const ssize_t n = read(fd, p, size);
            if (n <= 0)
                return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    static void serve(int request, int reply)
    {
        for (std::uint64_t size = 0; readAll(request, &size, sizeof size);) {
            std::string framed(size, '\0');
            if (!readAll(request, framed.data(), size))
                return;
            std::size_t at = framed.find(';');
            std::vector<std::string> parts(std::stoul(framed.substr(0, at)));
            ++at;
            for (auto& part : parts) {
                const std::size_t colon = framed.find(':', at);
                const std::size_t length = std::stoul(framed.substr(at, colon - at));
                part = framed.substr(colon + 1, length);
                at = colon + 1 + length;
            }
            const std::string log = parts.back();
            parts.pop_back();
            const std::string input = parts.back();
            parts.pop_back();
            const Run result = spawnAndWait(parts, input, log);
            writeAll(reply, &result, sizeof result);
        }
    }

    pid_t pid_ = -1;
    int request_ = -1;
    int reply_ = -1;
};

// A dictionary loaded into a database, and how to reach it.
struct Target {
    std::string dsn;
    std::string dbType;
    std::string owner;
    std::string uid;
    std::string pwd;
};

struct Case {
    std::string name;
    DictionaryShape shape;
    bool postgres;
};

struct Median {
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    std::vector<long> peaks;
    void add(const Run& r)
    {
        seconds.push_back(r.seconds);
        cpuSeconds.push_back(r.cpuSeconds);
        peaks.push_back(r.peakKiB);
    }
    double time() const { return middle(seconds); }
    double cpu() const { return middle(cpuSeconds); }
    // The median of the rounds' ratios to another program's runs of the same rounds.
    double wallTo(const Median& base) const { return pairedRatio(seconds, base.seconds); }
    double cpuTo(const Median& base) const { return pairedRatio(cpuSeconds, base.cpuSeconds); }
    static double pairedRatio(const std::vector<double>& a, const std::vector<double>& b)
    {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            ratios.push_back(a[i] / b[i]);
        return middle(ratios);
    }
    double peakMiB() const { return middle(std::vector<double>(peaks.begin(), peaks.end())) / 1024; }
    static double middle(std::vector<double> v)
    {
        std::ranges::sort(v);
        return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
};

// The job floor's table, printed after the reading floors'.
std::vector<std::string> jobRows;

// Returns the fresh extraction's median time.
double measure(Launcher& launcher, const Case& c, const Target& target, int rounds, std::size_t relationRows)
{
    const std::string folder = PrivateOdbcIni::instance().folder();
    const std::string output = folder + "/bench-" + c.name + ".txt";
    const std::string log = folder + "/bench.log";
    const std::vector<std::string> floorArgs{target.dsn, target.uid, target.pwd};
    std::vector<std::string> extract{extractProgram, "--dsn",       target.dsn, "--uid",      target.uid,
                                     "--db-type",    target.dbType, "--owner",  target.owner, "--alias",
                                     "CLARIFY",      "--output",    output,     "--quiet"};
    std::string password;
    if (!target.pwd.empty()) {
        extract.push_back("--password-stdin");
        password = target.pwd + "\n";
    }
    const auto floorRun = [&](const char* program) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), floorArgs.begin(), floorArgs.end());
        return launcher.run(argv, "", log);
    };

    std::vector<std::string> withReport = extract;
    withReport.insert(withReport.end(), {"--report", output + ".html"});
    const std::string floorOutput = folder + "/bench-" + c.name + "-floor.txt";
    std::vector<std::string> jobFloor{RELVANTA_FLOOR_JOB, floorOutput, "CLARIFY", target.owner,
                                      tableListQuery(target.dbType)};
    jobFloor.insert(jobFloor.end(), floorArgs.begin(), floorArgs.end());

    Median getData, bound, job, fresh, previous, report;
    std::uintmax_t floorBytes = 0, bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        getData.add(floorRun(RELVANTA_FLOOR_GETDATA));
        bound.add(floorRun(RELVANTA_FLOOR_BOUND));
        std::error_code ignored;
        std::filesystem::remove(floorOutput, ignored);
        job.add(launcher.run(jobFloor, "", log));
        std::filesystem::remove(output, ignored);
        fresh.add(launcher.run(extract, password, log));
        previous.add(launcher.run(extract, password, log)); // the file of the fresh run is the previous one
        bytes = std::filesystem::file_size(output, ignored);
        floorBytes = std::filesystem::file_size(floorOutput, ignored);
        std::filesystem::remove(output, ignored);
        report.add(launcher.run(withReport, password, log));
    }
    std::error_code ignored;
    const auto pageKiB = static_cast<double>(std::filesystem::file_size(output + ".html", ignored)) / 1024;
    std::filesystem::remove(output);
    std::filesystem::remove(output + ".html", ignored);
    std::filesystem::remove(floorOutput, ignored);
    const double floor = getData.time();
    std::printf(
        "| %-14s | %9zu | %7.3f | %7.3f | %7.3f | %7.3f | %5.2f | %5.2f | %5.2f | %4.0f / %4.0f / %4.0f / %4.0f "
        "| %8.3f | %6.1f | %8.0f | %4.0f |\n",
        c.name.c_str(), relationRows, floor, bound.time(), fresh.time(), previous.time(), bound.time() / floor,
        fresh.time() / floor, previous.time() / floor, getData.peakMiB(), bound.peakMiB(), fresh.peakMiB(),
        previous.peakMiB(), report.time(), (report.time() / fresh.time() - 1) * 100, pageKiB, report.peakMiB());
    std::fflush(stdout);
    char row[512];
    std::snprintf(row, sizeof row,
                  "| %-14s | %9zu | %6.3f | %7.3f | %7.3f | %5.2f | %5.2f | %6.3f | %7.3f | %7.3f | %5.2f | %5.2f "
                  "| %4.0f / %4.0f / %4.0f | %5.3f |\n",
                  c.name.c_str(), relationRows, job.time(), fresh.time(), previous.time(), fresh.wallTo(job),
                  previous.wallTo(job), job.cpu(), fresh.cpu(), previous.cpu(), fresh.cpuTo(job), previous.cpuTo(job),
                  job.peakMiB(), fresh.peakMiB(), previous.peakMiB(),
                  bytes ? static_cast<double>(floorBytes) / static_cast<double>(bytes) : 0.0);
    jobRows.push_back(row);
    return fresh.time();
}

// Lines shaped like an import file's relationship statements.
std::vector<std::string> importLines(std::size_t relations)
{
    std::vector<std::string> lines;
    lines.reserve(relations * 5);
    for (std::size_t i = 0; i < relations; ++i) {
        const std::string n = std::to_string(i);
        lines.push_back("CREATE REL case2site_relation_" + n);
        lines.push_back("CHI CLARIFY.sa.table_site_" + n);
        lines.push_back("PAR CLARIFY.sa.table_case");
        lines.push_back("(objid = case2site_relation_" + n + ");");
        lines.push_back("");
    }
    return lines;
}

// The file written through the output slot, whose close syncs the file
// before the rename and the folder after it.
double writeDurably(const std::string& path, const std::vector<std::string>& lines)
{
    const auto start = Clock::now();
    OutputSlot slot;
    slot.open(path);
    for (const std::string& line : lines)
        slot.writeLine(line);
    slot.close();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same bytes, gathered in blocks as the slot does, into a temporary put
// in place by a rename, without a sync.
double writeWithoutSync(const std::string& path, const std::vector<std::string>& lines)
{
    const auto start = Clock::now();
    const std::string temporary = path + ".unsynced";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    std::setvbuf(file, nullptr, _IOFBF, 1 << 14);
    std::string block;
    for (const std::string& line : lines) {
        block.append(line).append("\r\n");
        if (block.size() >= (1 << 16)) {
            std::fwrite(block.data(), 1, block.size(), file);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), file);
    std::fclose(file);
    std::rename(temporary.c_str(), path.c_str());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What making the import file durable costs: synced before its rename and
// its folder after, against the same bytes renamed without a sync.
void measureDurability(const std::string& name, std::size_t relations, double extraction, int rounds)
{
    const std::string output = PrivateOdbcIni::instance().folder() + "/durable.txt";
    const std::vector<std::string> lines = importLines(relations);
    std::vector<double> durable, unsynced;
    for (int round = 0; round < rounds; ++round) {
        durable.push_back(writeDurably(output, lines));
        unsynced.push_back(writeWithoutSync(output, lines));
    }
    std::error_code ignored;
    const double size = static_cast<double>(std::filesystem::file_size(output, ignored)) / (1024 * 1024);
    std::filesystem::remove(output, ignored);
    const double extra = Median::middle(durable) - Median::middle(unsynced);
    std::printf("| %-14s | %8.1f | %9.4f | %9.4f | %7.4f | %5.1f %% |\n", name.c_str(), size, Median::middle(durable),
                Median::middle(unsynced), extra, 100 * extra / extraction);
}

// The catalogue's columns of the listed tables as --check and --report read
// them (SQLColumns for the whole schema in one call), against one call a
// table; in this process, on the engine's connection.
struct ColumnTimes {
    std::string name;
    std::size_t tables = 0;
    std::size_t columns = 0;
    double whole = 0;
    double perTable = 0;
};

ColumnTimes measureColumns(const std::string& name, const Target& target, int rounds)
{
    Module1::SetConnectString(target.dsn);
    OutputSlot slot;
    COrder order({target.dsn, target.uid, target.pwd, target.dbType, target.owner}, slot, {});
    ColumnTimes times{name, order.colTables().size()};
    std::vector<double> whole, perTable;
    const auto seconds = [](Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        const CatalogueColumns read = readCatalogueColumns(order.objData(), target.dbType, order.colTables(), [] {});
        whole.push_back(seconds(start));
        times.columns = 0;
        for (const TableColumns& table : read.tables)
            times.columns += table.columns.size();
        start = Clock::now();
        const auto search = order.objData().columnSearch();
        const auto schema = tableListSchema(target.dbType);
        for (const std::string& table : order.colTables())
            for (auto rs = order.objData().Columns(schema, search.literal(table), search.patterns); !rs.IsEOF();
                 rs.MoveNext()) { }
        perTable.push_back(seconds(start));
    }
    times.whole = Median::middle(whole);
    times.perTable = Median::middle(perTable);
    return times;
}

std::vector<Case> allCases()
{
    return {
        {"sqlite-1k", {1000, 25, 0.2, 0.1}, false},   {"sqlite-4k", {4000, 25, 0.2, 0.1}, false},
        {"sqlite-40k", {40000, 25, 0.2, 0.1}, false}, {"sqlite-1m", {4000, 250, 0.2, 0.1}, false},
        {"pg-4k", {4000, 25, 0.2, 0.1}, true},        {"pg-1m", {4000, 250, 0.2, 0.1}, true},
    };
}

// The report pages of dictionaries of `types` table types each (with "xR",
// R relations a type instead of 25; with "+N", N pairs more of the first
// type), written by relvanta-extract --report into `folder` as
// relations-<count>.html.
int writePages(const std::string& folder, const std::vector<std::string>& types)
{
    for (const std::string& size : types) {
        const auto per = size.find('x'), hub = size.find('+');
        const int relationsPerType = per == std::string::npos ? 25 : std::atoi(size.c_str() + per + 1);
        const int hubPairs = hub == std::string::npos ? 0 : std::atoi(size.c_str() + hub + 1);
        const GeneratedDictionary dictionary =
            generateDictionary({std::atoi(size.c_str()), relationsPerType, 0.2, 0.1, hubPairs});
        SqliteDatabase db(dictionary.sql);
        const std::string name = folder + "/relations-" + std::to_string(dictionary.relationRows);
        const std::string page = name + ".html";
        // No previous file: the page of a first run.
        std::error_code ignored;
        std::filesystem::remove(name + ".txt", ignored);
        const Run run = spawnAndWait({RELVANTA_EXTRACT, "--dsn", db.dsn(), "--db-type", "MS SQL", "--owner", "sa",
                                      "--alias", "CLARIFY", "--output", name + ".txt", "--report", page, "--quiet"},
                                     "", name + ".log");
        if (run.seconds < 0)
            return 1;
        std::printf("%s\n", page.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The SQL of a generated dictionary, for profiling by hand.
    if (argc == 4 && std::string_view(argv[1]) == "--sql") {
        std::fputs(generateDictionary({std::atoi(argv[2]), std::atoi(argv[3]), 0.2, 0.1}).sql.c_str(), stdout);
        return 0;
    }
    if (argc >= 3 && std::string_view(argv[1]) == "--pages")
        return writePages(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    PrivateOdbcIni::instance(); // its ODBCINI in the environment the launcher inherits
    int rounds = 5;
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--quick")
            rounds = 1;
        else if (a == "--extract" && i + 1 < argc)
            extractProgram = argv[++i];
        else if (a == "--one-core")
            oneCore = i + 1 < argc && std::isdigit(static_cast<unsigned char>(*argv[i + 1])) ? std::atoi(argv[++i]) : 0;
        else
            wanted.push_back(a);
    }
    Launcher launcher; // after the options, which it inherits
    const auto server = PostgresServer::fromEnvironment();
    if (oneCore)
        std::printf("Every measured program pinned to processor %d (taskset -c %d).\n", *oneCore, *oneCore);
    std::printf("Whole processes, median of %d interleaved rounds. floor: both dictionary queries read with\n"
                "SQLGetData per cell; bound: bound columns and row arrays; fresh: relvanta-extract without a\n"
                "previous file; previous: with one (the change summary); report: fresh with --report, its cost\n"
                "beside fresh, the page's size and its peak. Ratios to the floor; peak memory in MiB.\n\n",
                rounds);
    std::printf("| case           | relations | floor s | bound s | fresh s | prev. s | bound | fresh | prev. | peak "
                "MiB: floor / "
                "bound / fresh / prev. | report s | cost %% | page KiB | peak |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    struct Durability {
        std::string name;
        std::size_t relations;
        double extraction;
    };
    std::vector<Durability> durability;
    std::vector<ColumnTimes> columnTimes;
    for (const Case& c : allCases()) {
        if (!wanted.empty() && std::ranges::find(wanted, c.name) == wanted.end())
            continue;
        const GeneratedDictionary dictionary = generateDictionary(c.shape);
        if (c.postgres) {
            if (!server) {
                std::printf("| %-14s | skipped: the PostgreSQL cluster of ./dev bench is not running |\n",
                            c.name.c_str());
                continue;
            }
            // The table list of an Oracle database is that of the owner SA.
            std::string sql = "CREATE SCHEMA sa;\n" + dictionary.sql;
            for (std::size_t at = 0; (at = sql.find("CREATE TABLE table_", at)) != std::string::npos; at += 16)
                sql.insert(at + 13, "sa.");
            PostgresDatabase db(sql);
            measure(launcher, c, {db.dsn(), "Oracle", "sa", server->user, server->password}, rounds,
                    dictionary.relationRows);
            if (c.shape.relationsPerType == 25)
                columnTimes.push_back(
                    measureColumns(c.name, {db.dsn(), "Oracle", "sa", server->user, server->password}, rounds));
            // psqlODBC holds a whole result in memory unless it fetches
            // through a cursor, in blocks.
            auto& ini = PrivateOdbcIni::instance();
            const std::string declare = ini.uniqueName("RelvantaPgDeclare");
            ini.addDataSource(declare, {{"Driver", "PostgreSQL ANSI"},
                                        {"Servername", server->host},
                                        {"Port", server->port},
                                        {"Database", db.name()},
                                        {"UseDeclareFetch", "1"},
                                        {"Fetch", "10000"}});
            measure(launcher, {c.name + "-cursor", c.shape, true},
                    {declare, "Oracle", "sa", server->user, server->password}, rounds, dictionary.relationRows);
            ini.removeDataSource(declare);
        } else {
            SqliteDatabase db(dictionary.sql);
            durability.push_back(
                {c.name, dictionary.relationRows,
                 measure(launcher, c, {db.dsn(), "MS SQL", "sa", "", ""}, rounds, dictionary.relationRows)});
            if (c.shape.tableTypes == 4000 && c.shape.relationsPerType == 25)
                columnTimes.push_back(measureColumns(c.name, {db.dsn(), "MS SQL", "sa", "", ""}, rounds));
        }
    }
    std::printf(
        "\nAgainst the job floor (bench/floor/floor_job.c: the table list on a second connection, both\n"
        "queries with bound columns and row arrays, a statement formatted per row, the bytes to a temporary,\n"
        "synced and renamed): wall and CPU (user + system) time, medians, and the medians of the rounds'\n"
        "ratios; peak memory in MiB; bytes: the floor's file to the program's.\n\n"
        "| case           | relations | job s | fresh s | prev. s | fresh | prev. | job cpu | fresh cpu | prev. "
        "cpu | fresh | prev. | peak MiB: job / fresh / prev. | bytes |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string& row : jobRows)
        std::fputs(row.c_str(), stdout);
    std::printf(
        "\nThe import file made durable (synced before its rename, its folder after) against the same bytes\n"
        "renamed without a sync; the difference against the fresh extraction above.\n\n"
        "| case           | file MiB | durable s | no sync s | extra s | of run |\n|---|---|---|---|---|---|\n");
    for (const auto& [name, relations, extraction] : durability)
        measureDurability(name, relations, extraction, rounds);
    std::printf("\nThe listed tables' columns, as --check and --report read them after the dictionary: SQLColumns\n"
                "for the whole schema in one call, against one call a table (in this process, on the engine's\n"
                "connection).\n\n"
                "| case           | tables | columns | whole s | a table s |\n|---|---|---|---|---|\n");
    for (const ColumnTimes& t : columnTimes)
        std::printf("| %-14s | %6zu | %7zu | %7.3f | %9.3f |\n", t.name.c_str(), t.tables, t.columns, t.whole,
                    t.perTable);
    return 0;
}
