#include "ExtractRequest.h"

#include "ArgumentText.h"
#include "DatabaseTypes.h"
#include "EngineText.h"

#include <istream>

namespace {

std::string pick(const std::optional<QString>& given, const QString& fallback)
{
    return given ? argumentBytes(*given) : toEngine(fallback);
}

std::string pickPath(const std::optional<QString>& given, const QString& fallback)
{
    return given ? argumentPath(*given) : pathToEngine(fallback);
}

} // namespace

QString dbTypeText(int dbType)
{
    if (dbType < 0 || static_cast<std::size_t>(dbType) >= databaseTypes.size())
        return {};
    return fromEngine(std::string(databaseTypes[static_cast<std::size_t>(dbType)]));
}

ExtractRequest resolveRequest(const ExtractOptions& options, const std::optional<Settings>& saved,
                              const std::optional<std::string>& stdinPassword)
{
    Settings base;
    if (saved) {
        base = *saved;
    } else {
        const Settings defaults = absentKeyDefaults();
        base.outputFile = defaults.outputFile;
        base.commandLine = defaults.commandLine;
        base.QVRDirectory = defaults.QVRDirectory;
        base.userTables = defaults.userTables;
    }

    ExtractRequest request;
    request.connection.dsn = pick(options.dsn, base.DSN);
    request.connection.uid = pick(options.uid, base.UID);
    request.connection.pwd = stdinPassword ? *stdinPassword : toEngine(base.PWD);
    request.connection.dbType = pick(options.dbType, dbTypeText(base.dbType));
    request.connection.owner = pick(options.owner, base.tableOwner);
    request.alias = pick(options.alias, base.DBAlias);
    request.outputFile = pickPath(options.output, base.outputFile);
    if (options.report)
        request.reportFile = argumentPath(*options.report);
    request.userTables = options.userTables.value_or(base.userTables);
    request.quiet = options.quiet;
    request.allChanges = options.allChanges;
    request.check = options.check;
    request.strict = options.strict;
    request.timeout = options.timeout;
    if (options.import)
        request.import = ImportRequest{pickPath(options.commandLine, base.commandLine),
                                       pickPath(options.qvrDirectory, base.QVRDirectory), options.importTimeout};
    return request;
}

std::string readPasswordLine(std::istream& in)
{
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}
