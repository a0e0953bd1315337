#include "ExtractOptions.h"

#include "DatabaseTypes.h"
#include "ExitStatus.h"
#include "ExtractRequest.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <functional>
#include <vector>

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

ParsedCommandLine usageError(const QString& text)
{
    return {ParsedCommandLine::Action::UsageError, {}, text};
}

// What a given option does to the options: the usage error, or an empty
// text. It hears the option's first name and its value (empty for a switch).
using Take = std::function<QString(ExtractOptions&, const QString& name, const QString& value)>;

// An option of the command line: its names, its help, the name of its value
// (none for a switch), what it does when given, and whether the help leaves
// it out.
struct Option {
    QStringList names;
    QString description;
    QString valueName;
    Take take;
    bool hidden = false;

    QCommandLineOption parserOption() const
    {
        QCommandLineOption option(names, description, valueName);
        if (hidden)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        return option;
    }
};

// An entry kept as given: an optional one, or a hidden setting.
template <typename Text>
Take entry(Text ExtractOptions::*member)
{
    return [member](ExtractOptions& options, const QString&, const QString& value) {
        options.*member = value;
        return QString();
    };
}

// An entry that is a path: an empty one is the usage error `empty`.
Take pathEntry(std::optional<QString> ExtractOptions::*member, const QString& empty)
{
    return [member, empty](ExtractOptions& options, const QString&, const QString& value) {
        if (value.isEmpty())
            return empty;
        options.*member = value;
        return QString();
    };
}

Take flag(bool ExtractOptions::*member)
{
    return [member](ExtractOptions& options, const QString&, const QString&) {
        options.*member = true;
        return QString();
    };
}

// --user-tables or --no-user-tables, which exclude each other.
Take userTables(bool included)
{
    return [included](ExtractOptions& options, const QString&, const QString&) {
        if (options.userTables)
            return QStringLiteral("--user-tables and --no-user-tables exclude each other.");
        options.userTables = included;
        return QString();
    };
}

Take dbType()
{
    return [](ExtractOptions& options, const QString&, const QString& value) {
        if (!value.isEmpty() && !knownType(value))
            return QStringLiteral("--db-type must be %1, not \"%2\".").arg(typeChoices(), value);
        options.dbType = value;
        return QString();
    };
}

Take seconds(std::optional<std::chrono::seconds> ExtractOptions::*member, std::chrono::seconds most)
{
    return [member, most](ExtractOptions& options, const QString& name, const QString& value) {
        bool number = false;
        const qlonglong given = value.toLongLong(&number);
        if (!number || given <= 0 || given > most.count())
            return QStringLiteral("--%1 takes a whole number of seconds from 1 to %2, not \"%3\".")
                .arg(name)
                .arg(most.count())
                .arg(value);
        options.*member = std::chrono::seconds(given);
        return QString();
    };
}

// The options in the order the help lists them, which is also the order in
// which their usage errors are found.
std::vector<Option> commandLineOptions()
{
    return {
        {{QStringLiteral("dsn")},
         QStringLiteral("ODBC data source name."),
         QStringLiteral("NAME"),
         entry(&ExtractOptions::dsn)},
        {{QStringLiteral("uid")},
         QStringLiteral("User id (default: empty)."),
         QStringLiteral("USER"),
         entry(&ExtractOptions::uid)},
        {{QStringLiteral("password-stdin")},
         QStringLiteral("Read the password from the first line of standard input."),
         {},
         flag(&ExtractOptions::passwordStdin)},
        {{QStringLiteral("db-type")}, typeChoices() + u'.', QStringLiteral("TYPE"), dbType()},
        {{QStringLiteral("owner")},
         QStringLiteral("Table owner, as it goes into the statements."),
         QStringLiteral("OWNER"),
         entry(&ExtractOptions::owner)},
        {{QStringLiteral("alias")},
         QStringLiteral("DB alias (upper-cased)."),
         QStringLiteral("ALIAS"),
         entry(&ExtractOptions::alias)},
        {{QStringLiteral("output")},
         QStringLiteral("The import file (default: the window's default output path)."),
         QStringLiteral("FILE"),
         pathEntry(&ExtractOptions::output, QStringLiteral("--output takes the path of the import file to write."))},
        {{QStringLiteral("report")},
         QStringLiteral("Also write the run's report, one HTML page, to FILE (with --check too)."),
         QStringLiteral("FILE"),
         pathEntry(&ExtractOptions::report, QStringLiteral("--report takes the path of the page to write."))},
        {{QStringLiteral("no-user-tables")},
         QStringLiteral("Leave out \"x\" tables from the primary keys."),
         {},
         userTables(false)},
        {{QStringLiteral("user-tables")},
         QStringLiteral("Include \"x\" tables in the primary keys (the default)."),
         {},
         userTables(true)},
        {{QStringLiteral("saved")},
         QStringLiteral("Start from the entries the window saved, the password from the keyring; "
                        "options given beside it override single entries."),
         {},
         flag(&ExtractOptions::saved)},
        {{QStringLiteral("import")},
         QStringLiteral("After a successful extraction, run the import command and wait for it to end."),
         {},
         flag(&ExtractOptions::import)},
        {{QStringLiteral("command-line")},
         QStringLiteral("Import command-line template (with --import)."),
         QStringLiteral("TEXT"),
         entry(&ExtractOptions::commandLine)},
        {{QStringLiteral("qvr-directory")},
         QStringLiteral("QVR directory of the import command (with --import)."),
         QStringLiteral("DIR"),
         entry(&ExtractOptions::qvrDirectory)},
        {{QStringLiteral("import-timeout")},
         QStringLiteral(
             "Stop waiting for the importer after SECONDS (at most %1) and leave it running (with --import).")
             .arg(maxImportTimeout.count()),
         QStringLiteral("SECONDS"),
         seconds(&ExtractOptions::importTimeout, maxImportTimeout)},
        {{QStringLiteral("timeout")},
         QStringLiteral("Give up on a database login or query after SECONDS (at most %1; default: 30 for the login, "
                        "none for a query).")
             .arg(maxDatabaseTimeout.count()),
         QStringLiteral("SECONDS"),
         seconds(&ExtractOptions::timeout, maxDatabaseTimeout)},
        {{QStringLiteral("all"), QStringLiteral("changes")},
         QStringLiteral("List every finding and every added and removed statement, not only the first 10."),
         {},
         flag(&ExtractOptions::allChanges)},
        {{QStringLiteral("check")},
         QStringLiteral("Extract into memory and list what the file would hold that the database cannot back, and the\n"
                        "changes against the existing file; write nothing (exit status %1 when there are findings).")
             .arg(exitFindings),
         {},
         flag(&ExtractOptions::check)},
        {{QStringLiteral("strict")},
         QStringLiteral("Findings in the dictionary fail the run (exit status %1) before the file is replaced.")
             .arg(exitFindings),
         {},
         flag(&ExtractOptions::strict)},
        {{QStringLiteral("quiet")}, QStringLiteral("No progress output."), {}, flag(&ExtractOptions::quiet)},
        // The settings store --saved reads, for tests that need stores of their own.
        {{QStringLiteral("settings-organisation")},
         {},
         QStringLiteral("NAME"),
         entry(&ExtractOptions::settingsOrganisation),
         true},
        {{QStringLiteral("settings-application")},
         {},
         QStringLiteral("NAME"),
         entry(&ExtractOptions::settingsApplication),
         true},
    };
}

QString description()
{
    return QStringLiteral(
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
        .arg(exitStoppedBySignal);
}

// The options that only go with others: the usage error, or an empty text.
QString combinationError(const ExtractOptions& options)
{
    if (!options.import && (options.commandLine || options.qvrDirectory || options.importTimeout))
        return QStringLiteral("--command-line, --qvr-directory and --import-timeout go with --import.");
    if (options.check && (options.import || options.strict))
        return QStringLiteral("--check writes nothing, so it goes with neither --import nor --strict.");
    return {};
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const std::vector<Option> table = commandLineOptions();
    QList<QCommandLineOption> listed;
    for (const Option& option : table)
        listed.append(option.parserOption());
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
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const QCommandLineOption& option = listed[i];
        if (!parser.isSet(option))
            continue;
        const QString error =
            table[static_cast<std::size_t>(i)].take(options, option.names().constFirst(), parser.value(option));
        if (!error.isEmpty())
            return usageError(error);
    }
    if (const QString error = combinationError(options); !error.isEmpty())
        return usageError(error);
    return {ParsedCommandLine::Action::Run, options, {}};
}
