#pragma once

#include "ConnectionEntries.h"
#include "ExtractOptions.h"
#include "Settings.h"

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>

struct ImportRequest {
    std::string commandTemplate;
    std::string qvrDirectory;
    std::optional<std::chrono::seconds> timeout; // none: wait as long as it takes
};

// Everything one run of relvanta-extract works with, in the engine's texts.
struct ExtractRequest {
    ConnectionEntries connection;
    std::string alias; // as given; the run upper-cases it
    std::string outputFile;
    std::optional<std::string> reportFile; // the report page, when asked for
    bool userTables = true;
    bool quiet = false;
    bool allChanges = false;
    bool check = false;                          // extract into memory, write nothing
    bool strict = false;                         // findings fail the run
    std::optional<std::chrono::seconds> timeout; // none: the login's default, no query limit
    std::optional<ImportRequest> import;
};

// The entries: `saved` when given (--saved), each overridden by the option
// given for it; the password from standard input when read, else the saved
// one, else empty. Entries neither saved nor given are empty, except the
// output file, the command-line template, the QVR directory and "x" tables,
// which take the window's defaults.
ExtractRequest resolveRequest(const ExtractOptions& options, const std::optional<Settings>& saved,
                              const std::optional<std::string>& stdinPassword);

// The text of a saved database type (its place in databaseTypes), or empty.
QString dbTypeText(int dbType);

// The first line of `in`, without its line end; empty at the end of input.
std::string readPasswordLine(std::istream& in);
