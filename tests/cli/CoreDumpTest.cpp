// relvanta-extract holds a password from its start: a crash then writes no
// core file, whatever core limit it is given later.
#include "CliHarness.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

std::string coreLimitLine(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Max core file size", 0) == 0)
            return line;
    return {};
}

// The soft core limit of a running process, as the system shows it.
std::string softCoreLimit(qint64 pid)
{
    std::istringstream fields(coreLimitLine(pid).substr(std::string("Max core file size").size()));
    std::string soft;
    fields >> soft;
    return soft;
}

bool holdsACore(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("core", 0) == 0)
            return true;
    return false;
}

// This process's soft core limit raised to its hard one while it lives, so
// that the programs it starts begin with it.
class LargestCoreLimit {
public:
    LargestCoreLimit()
    {
        getrlimit(RLIMIT_CORE, &old_);
        const rlimit largest{old_.rlim_max, old_.rlim_max};
        setrlimit(RLIMIT_CORE, &largest);
    }
    ~LargestCoreLimit() { setrlimit(RLIMIT_CORE, &old_); }
    LargestCoreLimit(const LargestCoreLimit&) = delete;
    LargestCoreLimit& operator=(const LargestCoreLimit&) = delete;
    rlim_t largest() const noexcept { return old_.rlim_max; }

private:
    rlimit old_{};
};

// Starts `program` in `folder` with the largest core limit, waits (bounded)
// until `ready` holds for it, gives it the largest core limit again and
// makes it abort; true when it ended by the signal.
bool crash(QProcess& process, const QString& program, const QStringList& arguments, const QString& folder,
           const std::function<bool(qint64)>& ready)
{
    const LargestCoreLimit limit;
    // A sanitizer's runtime would otherwise set the limit to 0 itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ':') + "disable_coredump=0");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return false;
    const qint64 pid = process.processId();
    for (int attempt = 0; attempt < 3000 && !ready(pid); ++attempt)
        QThread::msleep(10);
    if (!ready(pid))
        return false;
    const rlimit largest{limit.largest(), limit.largest()};
    if (prlimit(static_cast<pid_t>(pid), RLIMIT_CORE, &largest, nullptr) != 0)
        return false;
    // SIGABRT: a signal that dumps core and that no sanitizer handles.
    kill(static_cast<pid_t>(pid), SIGABRT);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::CrashExit;
}

TEST(CoreDumps, ACrashWhileThePasswordIsHeldWritesNoCore)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer takes the crash itself and ends the program with status 1: no signal to test";
#endif
    std::ifstream patternFile("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(patternFile, pattern);
    if (pattern.empty() || pattern.front() == '|' || pattern.find('/') != std::string::npos)
        GTEST_SKIP() << "core dumps go to \"" << pattern << "\" here, not to a file in the working folder";

    // A program without the protection dumps core in its folder.
    TestFolder control;
    QProcess sleeper;
    ASSERT_TRUE(crash(sleeper, "sleep", {"60"}, control.qpath(""), [](qint64) { return true; }));
    if (!holdsACore(control.path("")))
        GTEST_SKIP() << "no core file is written here even without the protection (core_pattern \"" << pattern
                     << "\", hard limit 0?)";

    // relvanta-extract waits for the password on standard input; it has set
    // its own soft limit to 0 by then (and is given the largest again).
    TestFolder folder;
    QProcess extract;
    ASSERT_TRUE(crash(extract, RELVANTA_EXTRACT,
                      {"--dsn", "none", "--db-type", "MS SQL", "--owner", "sa", "--alias", "A", "--password-stdin"},
                      folder.qpath(""), [](qint64 pid) { return softCoreLimit(pid) == "0"; }));
    EXPECT_FALSE(holdsACore(folder.path(""))) << "relvanta-extract dumped core";
}

} // namespace
