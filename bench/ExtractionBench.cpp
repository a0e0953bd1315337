// Extraction benchmark: for dictionaries of growing size, the time of a whole
// extraction against the time of reading both dictionary tables once (the
// floor), and the peak memory above that of an empty dictionary; then whole
// relvanta-extract runs without and with a previous file to compare (the
// change summary). Each measurement runs in a child process of its own so
// that peaks are its own.

#include "CData.h"
#include "COrder.h"
#include "DictionaryGenerator.h"
#include "Module1.h"
#include "OutputSlot.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <QCoreApplication>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Processor time of this process: steadier than wall time on a shared machine.
double cpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

long peakKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Reads every value of both dictionary tables once through the data layer.
void readFloor(CData& data)
{
    std::size_t bytes = 0;
    for (const char* sql : {"Select * from adp_sch_rel_info order by type_id ASC", "Select * from adp_tbl_name_map"})
        for (auto rs = data.Retrieve(sql); !rs.IsEOF(); rs.MoveNext())
            for (int c = 0; c < rs.fieldCount(); ++c)
                bytes += rs.field(c).value_or("").size();
    if (bytes == static_cast<std::size_t>(-1))
        std::puts("");
}

int measure(const std::string& mode, const std::string& dsn, const std::string& output)
{
    Module1::SetConnectString(dsn);
    Module1::strOutputFile = output;
    OutputSlot slot;
    double seconds = 0;
    double cpu = 0;
    if (mode == "floor") {
        CData data("", "");
        const auto start = Clock::now();
        const double startCpu = cpuSeconds();
        readFloor(data);
        cpu = cpuSeconds() - startCpu;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } else {
        COrder order({dsn, "", "", "MS SQL", "sa"}, slot,
                     [](const std::string& prompt, const std::string&, const std::string& details) {
                         std::cerr << "table list: " << prompt << " (" << details << ")\n";
                     });
        order.DBAlias("CLARIFY");
        const auto start = Clock::now();
        const double startCpu = cpuSeconds();
        order.GetInfo();
        order.WritePKs(true);
        cpu = cpuSeconds() - startCpu;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::cout << seconds << ' ' << cpu << ' ' << peakKiB() << '\n';
    return 0;
}

// One whole relvanta-extract run, its peak memory from the system's account
// of this process's one child.
int measureProgram(const std::string& dsn, const std::string& output, bool previous)
{
    std::error_code ignored;
    if (!previous)
        std::filesystem::remove(output, ignored);
    QProcess run;
    run.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    run.start(QStringLiteral(RELVANTA_EXTRACT),
              {"--dsn", QString::fromStdString(dsn), "--db-type", "MS SQL", "--owner", "sa", "--alias", "CLARIFY",
               "--output", QString::fromStdString(output), "--quiet"});
    run.waitForFinished(-1);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return 1;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::cout << seconds << ' ' << 0 << ' ' << usage.ru_maxrss << '\n';
    return 0;
}

struct Sample {
    double seconds = 0;
    double cpu = 0;
    long peak = 0;
};

Sample child(const QString& self, const char* mode, const std::string& dsn, const std::string& output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self, {QString::fromLatin1(mode[0] == 'p' ? "--program" : "--measure"), mode,
                         QString::fromStdString(dsn), QString::fromStdString(output)});
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        throw std::runtime_error(std::string("measurement failed: ") + mode);
    std::istringstream line(process.readAllStandardOutput().toStdString());
    Sample sample;
    line >> sample.seconds >> sample.cpu >> sample.peak;
    return sample;
}

// A previous file for the change summary to compare: last night's (the
// same statements), or one where every statement differs (another alias),
// the most work a summary can have.
void writePrevious(const std::string& dsn, const std::string& output, bool same)
{
    QProcess first;
    first.start(QStringLiteral(RELVANTA_EXTRACT),
                {"--dsn", QString::fromStdString(dsn), "--db-type", "MS SQL", "--owner", "sa", "--alias",
                 same ? "CLARIFY" : "OTHER", "--output", QString::fromStdString(output), "--quiet"});
    first.waitForFinished(-1);
}

Sample best(const QString& self, const char* mode, const std::string& dsn, const std::string& output, int runs)
{
    Sample result{1e30, 1e30, 0};
    for (int i = 0; i < runs; ++i) {
        if (std::string_view(mode).starts_with("previous"))
            writePrevious(dsn, output, std::string_view(mode) == "previous-same");
        const Sample s = child(self, mode, dsn, output);
        result.seconds = std::min(result.seconds, s.seconds);
        result.cpu = std::min(result.cpu, s.cpu);
        result.peak = std::max(result.peak, s.peak);
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == "--measure")
        return measure(args[2].toStdString(), args[3].toStdString(), args[4].toStdString());
    if (args.size() == 5 && args[1] == "--program")
        return measureProgram(args[3].toStdString(), args[4].toStdString(), args[2].startsWith("previous"));

    std::vector<int> sizes{1000, 2000, 4000};
    if (args.size() > 1) {
        sizes.clear();
        for (int i = 1; i < args.size(); ++i)
            sizes.push_back(args[i].toInt());
    }
    const QString self = app.applicationFilePath();
    const std::string folder = PrivateOdbcIni::instance().folder();
    const int runs = 7;

    SqliteDatabase empty(generateDictionary({0, 0}).sql);
    const Sample baseline = best(self, "extract", empty.dsn(), folder + "/empty.txt", runs);

    std::printf("%7s %10s %9s %9s %10s %6s %10s %9s %10s %11s %10s %12s\n", "types", "relations", "text KiB", "floor s",
                "extract s", "ratio", "cpu ratio", "peak KiB", "above/text", "floor peak", "own/text", "us/relation");
    for (const int types : sizes) {
        const GeneratedDictionary dictionary = generateDictionary({types, 25, 0.2, 0.1});
        SqliteDatabase db(dictionary.sql);
        const std::string output = folder + "/bench.txt";
        const Sample floor = best(self, "floor", db.dsn(), output, runs);
        const Sample run = best(self, "extract", db.dsn(), output, runs);
        const double text = static_cast<double>(dictionary.textBytes);
        std::printf("%7d %10zu %9.0f %9.4f %10.4f %6.2f %10.2f %9ld %10.2f %11ld %10.2f %12.2f\n", types,
                    dictionary.relationRows, text / 1024, floor.seconds, run.seconds, run.seconds / floor.seconds,
                    run.cpu / floor.cpu, run.peak, static_cast<double>(run.peak - baseline.peak) * 1024 / text,
                    floor.peak, static_cast<double>(run.peak - floor.peak) * 1024 / text,
                    run.seconds * 1e6 / static_cast<double>(dictionary.relationRows));
    }
    std::printf("peak KiB of an extraction on an empty dictionary: %ld\n"
                "above/text: peak above that run, per byte of dictionary text; own/text: peak above the floor's\n\n",
                baseline.peak);

    std::printf("relvanta-extract, without a previous file, and with one to compare (the same statements, and all\n"
                "different):\n%7s %10s %9s %9s %6s %9s %6s %10s %10s %6s %10s %6s\n",
                "types", "relations", "alone s", "same s", "ratio", "differ s", "ratio", "alone KiB", "same KiB",
                "ratio", "differ KiB", "ratio");
    for (const int types : sizes) {
        const GeneratedDictionary dictionary = generateDictionary({types, 25, 0.2, 0.1});
        SqliteDatabase db(dictionary.sql);
        const std::string output = folder + "/summary.txt";
        const Sample alone = best(self, "program", db.dsn(), output, 3);
        const Sample same = best(self, "previous-same", db.dsn(), output, 3);
        const Sample differ = best(self, "previous-other", db.dsn(), output, 3);
        const auto ratio = [](double a, double b) { return a / b; };
        std::printf("%7d %10zu %9.4f %9.4f %6.2f %9.4f %6.2f %10ld %10ld %6.2f %10ld %6.2f\n", types,
                    dictionary.relationRows, alone.seconds, same.seconds, ratio(same.seconds, alone.seconds),
                    differ.seconds, ratio(differ.seconds, alone.seconds), alone.peak, same.peak,
                    ratio(double(same.peak), double(alone.peak)), differ.peak,
                    ratio(double(differ.peak), double(alone.peak)));
    }
    return 0;
}
