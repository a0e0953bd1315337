#include "CliHarness.h"

#include "PrivateOdbcIni.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool effectiveCapability(int capability)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const auto bit = static_cast<unsigned>(capability);
    return (data[bit / 32].effective & (1u << (bit % 32))) != 0;
}

// The process state letter of /proc/<pid>/stat ('T' when stopped).
char processState(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto name = text.rfind(')');
    return name != std::string::npos && name + 2 < text.size() ? text[name + 2] : '?';
}

// In the child before exec: nobody:nogroup in `groups`, with the
// capabilities `kept` carried over exec as ambient ones. Nothing here
// allocates: the child shares the parent's memory until it execs.
void becomeNobodyWith(std::initializer_list<int> kept, std::initializer_list<gid_t> groups)
{
    unsigned mask = 0;
    for (const int capability : kept)
        mask |= 1u << capability;
    prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0);
    if (setgroups(groups.size(), std::data(groups)) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0)
        _exit(126);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    data[0] = {mask, mask, mask};
    if (syscall(SYS_capset, &header, data) != 0)
        _exit(126);
    for (const int capability : kept)
        if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, capability, 0, 0) != 0)
            _exit(126);
}

// Left out of the bounding set, root's program gets them not back at exec.
void dropReadingAndWritingCapabilities()
{
    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

void becomeNobody()
{
    becomeNobodyWith({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}, {});
}

} // namespace

void becomeOrdinaryUser()
{
    becomeNobodyWith({CAP_DAC_READ_SEARCH}, {sharedGroup});
}

std::string ordinaryUserOdbcIni()
{
    const std::string folder = PrivateOdbcIni::instance().folder() + "/nobody";
    const std::string copy = folder + "/odbc.ini";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(PrivateOdbcIni::instance().folder() + "/odbc.ini", copy,
                               std::filesystem::copy_options::overwrite_existing);
    if (::chown(folder.c_str(), 65534, 65534) != 0 || ::chown(copy.c_str(), 65534, 65534) != 0)
        ADD_FAILURE() << "cannot give nobody an odbc.ini";
    return copy;
}

bool filePermissionsCanBeHonoured()
{
    return geteuid() != 0 || effectiveCapability(CAP_SETPCAP);
}

RunningExtract::RunningExtract(const QStringList& arguments, const std::string& input,
                               const QProcessEnvironment& environment, FilePermissions permissions, ChildLimits limits)
{
    PrivateOdbcIni::instance(); // ODBCINI is set before the child inherits it
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(environment);
    if (permissions == FilePermissions::OrdinaryUser)
        env.insert("ODBCINI", QString::fromStdString(ordinaryUserOdbcIni()));
    process_.setProcessEnvironment(env);
    // The modifier runs in a child that shares the parent's memory until it
    // execs: a plain function where no limit is set, which a sanitizer's
    // runtime survives there.
    const bool honoured = permissions == FilePermissions::Honoured && geteuid() == 0;
    if (limits.addressSpace || limits.stack) {
        process_.setChildProcessModifier([permissions, honoured, limits] {
            for (const auto& [resource, value] :
                 {std::pair{RLIMIT_AS, limits.addressSpace}, std::pair{RLIMIT_STACK, limits.stack}}) {
                const rlimit limit{value.value_or(0), value.value_or(0)};
                if (value && setrlimit(resource, &limit) != 0)
                    _exit(126);
            }
            if (permissions == FilePermissions::AnotherUser)
                becomeNobody();
            if (permissions == FilePermissions::OrdinaryUser)
                becomeOrdinaryUser();
            if (honoured)
                dropReadingAndWritingCapabilities();
        });
    } else if (permissions == FilePermissions::AnotherUser) {
        process_.setChildProcessModifier(becomeNobody);
    } else if (permissions == FilePermissions::OrdinaryUser) {
        process_.setChildProcessModifier(becomeOrdinaryUser);
    } else if (honoured) {
        process_.setChildProcessModifier(dropReadingAndWritingCapabilities);
    }
    process_.start(QStringLiteral(RELVANTA_EXTRACT), arguments);
    if (!process_.waitForStarted(30000)) {
        ADD_FAILURE() << "relvanta-extract did not start: " << process_.errorString().toStdString();
        return;
    }
    started_ = true;
    process_.write(QByteArray::fromStdString(input));
    if (!input.empty() && !process_.waitForBytesWritten(30000))
        ADD_FAILURE() << "relvanta-extract took no input";
    process_.closeWriteChannel();
}

RunningExtract::~RunningExtract()
{
    if (started_ && !finished_) {
        resume();
        process_.kill();
        process_.waitForFinished(30000);
    }
}

void RunningExtract::signal(int number) const
{
    if (started_)
        ::kill(static_cast<pid_t>(process_.processId()), number);
}

bool RunningExtract::waitUntil(const std::function<bool()>& reached)
{
    for (int attempt = 0; attempt < 60000; ++attempt) {
        if (reached())
            return true;
        if (!started_ || process_.state() == QProcess::NotRunning)
            return reached();
        process_.waitForFinished(1);
    }
    return false;
}

bool RunningExtract::freeze() const
{
    if (!started_)
        return false;
    signal(SIGSTOP);
    for (int attempt = 0; attempt < 10000; ++attempt) {
        if (processState(process_.processId()) == 'T')
            return true;
        usleep(1000);
    }
    return false;
}

void RunningExtract::resume() const
{
    signal(SIGCONT);
}

CliResult RunningExtract::finish()
{
    CliResult result;
    if (!started_)
        return result;
    if (!process_.waitForFinished(180000)) {
        process_.kill();
        process_.waitForFinished();
        ADD_FAILURE() << "relvanta-extract did not end";
    } else if (process_.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "relvanta-extract crashed";
    } else {
        result.exitCode = process_.exitCode();
    }
    finished_ = true;
    result.out = process_.readAllStandardOutput().toStdString();
    result.err = process_.readAllStandardError().toStdString();
    return result;
}

CliResult runExtract(const QStringList& arguments, const std::string& input, const QProcessEnvironment& environment,
                     FilePermissions permissions, ChildLimits limits)
{
    RunningExtract run(arguments, input, environment, permissions, limits);
    return run.finish();
}

TestFolder::TestFolder()
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

std::string TestFolder::path(const std::string& name) const
{
    // Joined as bytes: a name need not be UTF-8.
    const std::string folder = dir_.path().toStdString();
    if (name.empty())
        return folder;
    return name.front() == '/' ? name : folder + '/' + name;
}

std::string extractionFailure(const std::string& reason, const std::string& output, bool fileExisted)
{
    return "The schema extraction did not finish:\n\n" + reason + "\n\n" +
           (fileExisted ? "The file was not changed." : "No file was written.") + "\nNot saved: " + output + "\n";
}

QProcessEnvironment driverReturningNul()
{
    return wrappedDriver({{"RELVANTA_PIECES_NUL", "1"}});
}

QProcessEnvironment wrappedDriver(std::initializer_list<std::pair<QString, QString>> settings)
{
    QProcessEnvironment environment;
    environment.insert("LD_PRELOAD", RELVANTA_DRIVER_WRAPPER);
    for (const auto& [name, value] : settings)
        environment.insert(name, value);
    // The wrapper is preloaded ahead of a sanitizer's runtime.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ':') + "verify_asan_link_order=0");
    return environment;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string findingsLine(int count)
{
    return std::to_string(count) + (count == 1 ? " finding" : " findings") +
           " in the dictionary: relvanta-extract --check lists them\n";
}

QStringList withOption(QStringList arguments, const QString& option, const QString& value)
{
    const qsizetype at = arguments.indexOf(option);
    if (at >= 0 && at + 1 < arguments.size())
        arguments[at + 1] = value;
    else
        arguments << option << value;
    return arguments;
}

QStringList sqliteArguments(const std::string& dsn, const std::string& output, const std::string& alias)
{
    return {"--dsn",     QString::fromStdString(dsn),
            "--db-type", "MS SQL",
            "--owner",   "sa",
            "--alias",   QString::fromStdString(alias),
            "--output",  QString::fromStdString(output)};
}

QStringList postgresArguments(const PostgresDatabase& db, const std::string& output)
{
    return postgresArguments(db.dsn(), db.server().user, output);
}

QStringList postgresArguments(const std::string& dsn, const std::string& user, const std::string& output,
                              const std::string& alias)
{
    return {"--dsn",
            QString::fromStdString(dsn),
            "--uid",
            QString::fromStdString(user),
            "--password-stdin",
            "--db-type",
            "Oracle",
            "--owner",
            "sa",
            "--alias",
            QString::fromStdString(alias),
            "--output",
            QString::fromStdString(output)};
}

std::string dataSourceWithNoServer()
{
    // A port the system just handed out and took back: nothing listens there.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe < 0 || bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find a free port");
    close(probe);
    auto& ini = PrivateOdbcIni::instance();
    const std::string dsn = ini.uniqueName("RelvantaNoServer");
    ini.addDataSource(dsn, {{"Driver", "PostgreSQL ANSI"},
                            {"Servername", "127.0.0.1"},
                            {"Port", std::to_string(ntohs(address.sin_port))},
                            {"Database", "relvanta"}});
    return dsn;
}

QjInstallation::QjInstallation(const TestFolder& folder, const std::string& programSuffix,
                               const std::string& directoryName)
    : directory(folder.path(directoryName)),
      program(directory + programSuffix)
{
    fs::create_directories(folder.path("xdg"));
    writeFile(folder.path("xdg/Dunmarra.ini"), "[General]\nQJDirectory=" + directory + "\n");
    fs::create_directories(fs::path(program).parent_path());
    fs::copy_file(RELVANTA_STANDIN_IMPORTER, program);
    fs::permissions(program, fs::perms::owner_all);
    environment.insert("XDG_CONFIG_DIRS", folder.qpath("xdg"));
}

QjInstallation::~QjInstallation()
{
    std::ofstream(program + ".release");
}

std::optional<int> QjInstallation::importerId() const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(program + ".pid")) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::stoi(readFile(program + ".pid"));
}

std::optional<std::string> QjInstallation::recorded() const
{
    if (!fs::exists(program + ".args"))
        return std::nullopt;
    return readFile(program + ".args");
}
