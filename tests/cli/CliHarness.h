#pragma once

#include "PostgresDatabase.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include <sys/types.h>

// What one run of the real relvanta-extract gave.
struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// How the child meets file permissions. A test process running as root
// writes any file; Honoured takes from its child the capabilities that allow
// it (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that file modes hold.
// AnotherUser (root only) runs the child as nobody:nogroup, keeping just
// those two, so that it reads the test's files but owns none of them and
// may neither give a file away nor replace another user's in a sticky
// folder. OrdinaryUser (root only) runs it as nobody:nogroup, a member of
// group sharedGroup too, keeping only CAP_DAC_READ_SEARCH: it reads the
// test's database and settings, and writes as nobody, nothing more.
enum class FilePermissions { AsTheTest, Honoured, AnotherUser, OrdinaryUser };

// The group (users) OrdinaryUser's child is a member of.
constexpr gid_t sharedGroup = 100;

// In a child before exec: what FilePermissions::OrdinaryUser makes of it
// (exits 126 when it cannot).
void becomeOrdinaryUser();

// The test's odbc.ini as of now, in a copy of nobody's own: unixODBC reads
// a user's odbc.ini only where that user may write it.
std::string ordinaryUserOdbcIni();

// Limits the child starts with (setrlimit before exec); none by default.
struct ChildLimits {
    std::optional<unsigned long long> addressSpace; // RLIMIT_AS, bytes
    std::optional<unsigned long long> stack;        // RLIMIT_STACK: glibc gives each thread's stack this size
};

// Whether FilePermissions::Honoured can be had here: always for another user
// than root, for root when it may drop capabilities (CAP_SETPCAP).
bool filePermissionsCanBeHonoured();

// A relvanta-extract started with `arguments` and `input` on its standard
// input, in this test process's environment (its private odbc.ini included)
// plus `environment`, and left running so that the test can act on it
// before it ends. A run still going at the end is killed.
class RunningExtract {
public:
    explicit RunningExtract(const QStringList& arguments, const std::string& input = {},
                            const QProcessEnvironment& environment = {},
                            FilePermissions permissions = FilePermissions::AsTheTest, ChildLimits limits = {});
    ~RunningExtract();
    RunningExtract(const RunningExtract&) = delete;
    RunningExtract& operator=(const RunningExtract&) = delete;

    bool started() const noexcept { return started_; }
    qint64 pid() const { return process_.processId(); }
    // Sends a signal to the process.
    void signal(int number) const;
    // Waits (bounded, a few milliseconds at a time) until `reached` holds;
    // false when the run ended first or the bound was hit.
    bool waitUntil(const std::function<bool()>& reached);
    // Stops the process (SIGSTOP) and waits (bounded) until the system shows
    // it stopped; false when it could not be seen stopped.
    bool freeze() const;
    // Lets a frozen process go on (SIGCONT).
    void resume() const;
    // Waits (bounded) for the end; a run that does not end or crashes fails
    // the test.
    CliResult finish();

private:
    QProcess process_;
    bool started_ = false;
    bool finished_ = false;
};

// Runs relvanta-extract to its end (bounded; a run that does not end fails
// the test).
CliResult runExtract(const QStringList& arguments, const std::string& input = {},
                     const QProcessEnvironment& environment = {},
                     FilePermissions permissions = FilePermissions::AsTheTest, ChildLimits limits = {});

// A folder of the test's own, removed at the end.
class TestFolder {
public:
    TestFolder();
    std::string path(const std::string& name) const;
    QString qpath(const std::string& name) const { return QString::fromStdString(path(name)); }

private:
    QTemporaryDir dir_;
};

// What the command line says of a run that failed after its write test.
std::string extractionFailure(const std::string& reason, const std::string& output, bool fileExisted = true);

// The environment in which relvanta-extract's driver calls go through the
// wrapper tests/data/EarlyEndingPieces (preloaded), with its `settings`
// (RELVANTA_PIECES_NUL, RELVANTA_COLUMNS, RELVANTA_CALLS_LOG).
QProcessEnvironment wrappedDriver(std::initializer_list<std::pair<QString, QString>> settings);

// The environment in which relvanta-extract's SQLite driver returns every
// byte 1 of a text as a NUL, with the lengths a driver reports.
QProcessEnvironment driverReturningNul();

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// The line an ordinary run ends with on standard error when the statements
// name what the database cannot back ("relvanta-extract --check" lists them).
// The worked example has one: its many-to-many pair has no link table.
std::string findingsLine(int count);

// The usual arguments for an SQLite database playing MS SQL.
QStringList sqliteArguments(const std::string& dsn, const std::string& output, const std::string& alias = "SALESDB");

// The arguments with `option` given `value` in place of the value they gave
// it (an option is given once).
QStringList withOption(QStringList arguments, const QString& option, const QString& value);

// The usual arguments for a PostgreSQL database playing Oracle, the
// password on standard input.
QStringList postgresArguments(const PostgresDatabase& db, const std::string& output);
// The same for any data source and user.
QStringList postgresArguments(const std::string& dsn, const std::string& user, const std::string& output,
                              const std::string& alias = "CLARIFY");

// A data source for a PostgreSQL server at a local port where nothing listens.
std::string dataSourceWithNoServer();

// QJ's install directory as the registry reader finds it on Linux (the
// organisation's system-wide settings file), in `folder`, with the stand-in
// importer at the directory followed by `programSuffix`. A stand-in still
// waiting (started with --wait) is let go at the end.
class QjInstallation {
public:
    explicit QjInstallation(const TestFolder& folder, const std::string& programSuffix = "/importer",
                            const std::string& directoryName = "qj");
    ~QjInstallation();
    QjInstallation(const QjInstallation&) = delete;
    QjInstallation& operator=(const QjInstallation&) = delete;

    // What the stand-in recorded, one argument a line; nothing when it never ran.
    std::optional<std::string> recorded() const;
    // The stand-in's process id once it has started (a bounded wait);
    // nothing when it never does.
    std::optional<int> importerId() const;

    const std::string directory;
    const std::string program;
    QProcessEnvironment environment;
};
