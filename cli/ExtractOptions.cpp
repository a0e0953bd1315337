#include "ExtractOptions.h"

#include "DatabaseTypes.h"
#include "ExitStatus.h"
#include "ExtractRequest.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <tuple>

namespace {

// The database types, each quoted: "Oracle" or "MS SQL".
QString typeChoices()
{
    QString choices;
    for (std::size_t i = 0; i < databaseTypes.size(); ++i) {
        if (i > 0)
            choices += i + 1 == databaseTypes.size() ? QStringLiteral(" or ") : QStringLiteral(", ");
        choices += u'"' + dbTypeText(static_cast<int>(i)) + u'"';
    }
    return choices;
}

bool knownType(const QString& text)
{
    for (std::size_t i = 0; i < databaseTypes.size(); ++i)
        if (text == dbTypeText(static_cast<int>(i)))
            return true;
    return false;
}

std::optional<QString> valueIfSet(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    if (!parser.isSet(option))
        return std::nullopt;
    return parser.value(option);
}

ParsedCommandLine usageError(const QString& text)
{
    return {ParsedCommandLine::Action::UsageError, {}, text};
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Writes the import file of relationship and primary-key statements from a CRM schema dictionary,\n"
            "as the Relvanta window's \"Verify Connection\" and \"Extract Schema\" do, without a window.\n"
            "Exit status: %1 success, %2 failure, %3 usage error, %4 the importer failed, %5 import timeout,\n"
            "%6 findings (--check, --strict), %7 + N stopped by signal N.")
            .arg(exitSuccess)
            .arg(exitFailure)
            .arg(exitUsage)
            .arg(exitImporterFailed)
            .arg(exitImportTimeout)
            .arg(exitFindings)
            .arg(exitStoppedBySignal));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    const QCommandLineOption dsn(QStringLiteral("dsn"), QStringLiteral("ODBC data source name."),
                                 QStringLiteral("NAME"));
    const QCommandLineOption uid(QStringLiteral("uid"), QStringLiteral("User id (default: empty)."),
                                 QStringLiteral("USER"));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"),
                                           QStringLiteral("Read the password from the first line of standard input."));
    const QCommandLineOption dbType(QStringLiteral("db-type"), typeChoices() + u'.', QStringLiteral("TYPE"));
    const QCommandLineOption owner(QStringLiteral("owner"),
                                   QStringLiteral("Table owner, as it goes into the statements."),
                                   QStringLiteral("OWNER"));
    const QCommandLineOption alias(QStringLiteral("alias"), QStringLiteral("DB alias (upper-cased)."),
                                   QStringLiteral("ALIAS"));
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("The import file (default: the window's default output path)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption report(
        QStringLiteral("report"),
        QStringLiteral("Also write the run's report, one HTML page, to FILE (with --check too)."),
        QStringLiteral("FILE"));
    const QCommandLineOption noUserTables(QStringLiteral("no-user-tables"),
                                          QStringLiteral("Leave out \"x\" tables from the primary keys."));
    const QCommandLineOption userTables(QStringLiteral("user-tables"),
                                        QStringLiteral("Include \"x\" tables in the primary keys (the default)."));
    const QCommandLineOption saved(
        QStringLiteral("saved"),
        QStringLiteral("Start from the entries the window saved, the password from the keyring; "
                       "options given beside it override single entries."));
    const QCommandLineOption import(
        QStringLiteral("import"),
        QStringLiteral("After a successful extraction, run the import command and wait for it to end."));
    const QCommandLineOption commandLine(QStringLiteral("command-line"),
                                         QStringLiteral("Import command-line template (with --import)."),
                                         QStringLiteral("TEXT"));
    const QCommandLineOption qvrDirectory(QStringLiteral("qvr-directory"),
                                          QStringLiteral("QVR directory of the import command (with --import)."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption importTimeout(
        QStringLiteral("import-timeout"),
        QStringLiteral("Stop waiting for the importer after SECONDS (at most %1) and leave it running (with --import).")
            .arg(maxImportTimeout.count()),
        QStringLiteral("SECONDS"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Give up on a database login or query after SECONDS (at most %1; default: 30 for the login, "
                       "none for a query).")
            .arg(maxDatabaseTimeout.count()),
        QStringLiteral("SECONDS"));
    const QCommandLineOption changes(
        QStringList{QStringLiteral("all"), QStringLiteral("changes")},
        QStringLiteral("List every finding and every added and removed statement, not only the first 10."));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Extract into memory and list what the file would hold that the database cannot back, and the\n"
                       "changes against the existing file; write nothing (exit status %1 when there are findings).")
            .arg(exitFindings));
    const QCommandLineOption strict(
        QStringLiteral("strict"), QStringLiteral("Findings in the dictionary fail the run (exit status %1) before the "
                                                 "file is replaced.")
                                      .arg(exitFindings));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("No progress output."));
    QCommandLineOption settingsOrganisation(QStringLiteral("settings-organisation"), QString(), QStringLiteral("NAME"));
    QCommandLineOption settingsApplication(QStringLiteral("settings-application"), QString(), QStringLiteral("NAME"));
    settingsOrganisation.setFlags(QCommandLineOption::HiddenFromHelp);
    settingsApplication.setFlags(QCommandLineOption::HiddenFromHelp);

    const QList<QCommandLineOption> listed{dsn,
                                           uid,
                                           passwordStdin,
                                           dbType,
                                           owner,
                                           alias,
                                           output,
                                           report,
                                           noUserTables,
                                           userTables,
                                           saved,
                                           import,
                                           commandLine,
                                           qvrDirectory,
                                           importTimeout,
                                           timeout,
                                           changes,
                                           check,
                                           strict,
                                           quiet,
                                           settingsOrganisation,
                                           settingsApplication};
    parser.addOptions(listed);

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // The parser keeps the last of several values; a job that gives one
    // twice would be run with half of what it says.
    for (const QCommandLineOption& option : listed)
        if (!option.valueName().isEmpty() && parser.values(option).size() > 1)
            return usageError(
                QStringLiteral("--%1 is given more than once; it takes one value.").arg(option.names().constFirst()));
    // "/?" is how Windows programs are asked for their help.
    if (parser.isSet(help) || parser.positionalArguments().contains(QStringLiteral("/?")))
        return {ParsedCommandLine::Action::Help, {}, parser.helpText()};
    if (parser.isSet(version))
        return {ParsedCommandLine::Action::Version,
                {},
                QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion()};
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));

    ExtractOptions options;
    options.dsn = valueIfSet(parser, dsn);
    options.uid = valueIfSet(parser, uid);
    options.dbType = valueIfSet(parser, dbType);
    if (options.dbType && !options.dbType->isEmpty() && !knownType(*options.dbType))
        return usageError(QStringLiteral("--db-type must be %1, not \"%2\".").arg(typeChoices(), *options.dbType));
    options.owner = valueIfSet(parser, owner);
    options.alias = valueIfSet(parser, alias);
    options.output = valueIfSet(parser, output);
    options.report = valueIfSet(parser, report);
    if (options.output && options.output->isEmpty())
        return usageError(QStringLiteral("--output takes the path of the import file to write."));
    if (options.report && options.report->isEmpty())
        return usageError(QStringLiteral("--report takes the path of the page to write."));
    if (parser.isSet(noUserTables) && parser.isSet(userTables))
        return usageError(QStringLiteral("--user-tables and --no-user-tables exclude each other."));
    if (parser.isSet(noUserTables))
        options.userTables = false;
    if (parser.isSet(userTables))
        options.userTables = true;
    options.passwordStdin = parser.isSet(passwordStdin);
    options.saved = parser.isSet(saved);
    options.import = parser.isSet(import);
    options.commandLine = valueIfSet(parser, commandLine);
    options.qvrDirectory = valueIfSet(parser, qvrDirectory);
    for (const auto& [option, limit, most] : {std::tuple{&importTimeout, &options.importTimeout, maxImportTimeout},
                                              std::tuple{&timeout, &options.timeout, maxDatabaseTimeout}}) {
        if (!parser.isSet(*option))
            continue;
        bool number = false;
        const qlonglong seconds = parser.value(*option).toLongLong(&number);
        if (!number || seconds <= 0 || seconds > most.count())
            return usageError(QStringLiteral("--%1 takes a whole number of seconds from 1 to %2, not \"%3\".")
                                  .arg(option->names().constFirst())
                                  .arg(most.count())
                                  .arg(parser.value(*option)));
        *limit = std::chrono::seconds(seconds);
    }
    if (!options.import && (options.commandLine || options.qvrDirectory || options.importTimeout))
        return usageError(QStringLiteral("--command-line, --qvr-directory and --import-timeout go with --import."));
    options.allChanges = parser.isSet(changes);
    options.check = parser.isSet(check);
    options.strict = parser.isSet(strict);
    if (options.check && (options.import || options.strict))
        return usageError(QStringLiteral("--check writes nothing, so it goes with neither --import nor --strict."));
    options.quiet = parser.isSet(quiet);
    options.settingsOrganisation = parser.value(settingsOrganisation);
    options.settingsApplication = parser.value(settingsApplication);
    return {ParsedCommandLine::Action::Run, options, {}};
}
