#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The command line of relvanta-extract. An entry left out is std::nullopt,
// so that --saved can tell an entry that was given from one that was not.
struct ExtractOptions {
    std::optional<QString> dsn;
    std::optional<QString> uid;
    std::optional<QString> dbType;
    std::optional<QString> owner;
    std::optional<QString> alias;
    std::optional<QString> output;
    std::optional<QString> report; // the report page to write
    std::optional<bool> userTables;
    std::optional<QString> commandLine;
    std::optional<QString> qvrDirectory;
    std::optional<std::chrono::seconds> importTimeout;
    std::optional<std::chrono::seconds> timeout; // the database's login and query limit
    bool passwordStdin = false;
    bool saved = false;
    bool import = false;
    bool allChanges = false;
    bool check = false;
    bool strict = false;
    bool quiet = false;
    // The settings store --saved reads; empty for the window's own. Hidden
    // options, for tests that need stores of their own.
    QString settingsOrganisation;
    QString settingsApplication;
};

// The largest time limits, which every wait and driver honours: the wait for
// the importer is one call of milliseconds in a 32-bit count on Windows; a
// query limit reaches the server in 32-bit milliseconds on PostgreSQL.
inline constexpr std::chrono::seconds maxImportTimeout{4294967};
inline constexpr std::chrono::seconds maxDatabaseTimeout{2147483};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    ExtractOptions options;
    // The help or version text, or the usage error.
    QString text;
};

// `arguments` as QCoreApplication::arguments() gives them, program first.
ParsedCommandLine parseCommandLine(const QStringList& arguments);
