#include "ExtractRun.h"

#include "ChangeSummary.h"
#include "ConnectionVerification.h"
#include "ExitStatus.h"
#include "ImportCommand.h"
#include "ImportRun.h"
#include "EngineText.h"
#include "Module1.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "ProgressLine.h"
#include "RunTexts.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <ostream>

namespace {

constexpr std::size_t namesShown = 10;

class Messages {
public:
    explicit Messages(std::ostream& err) : err_(err) {}
    void operator()(const std::string& text) const { err_ << text << '\n' << std::flush; }

private:
    std::ostream& err_;
};

std::string counted(std::size_t count, const char* what)
{
    return std::to_string(count) + ' ' + what + (count == 1 ? "" : "s");
}

enum class FileRead { Read, Absent, Failed };

// Regular files only: a device such as /dev/full never ends.
FileRead readFile(const std::string& path, std::string& text, std::string& error)
{
    const QFileInfo info(fromEngine(path));
    if (!info.exists() || !info.isFile())
        return FileRead::Absent;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        error = toEngine(file.errorString());
        return FileRead::Failed;
    }
    text = file.readAll().toStdString();
    if (file.error() != QFileDevice::NoError) {
        error = toEngine(file.errorString());
        return FileRead::Failed;
    }
    return FileRead::Read;
}

// The statements the output file holds before the run, when it holds an
// import file; anything else is said once and otherwise ignored.
std::optional<ImportFileStatements> previousStatements(const std::string& path, const Messages& say)
{
    std::string text;
    std::string error;
    switch (readFile(path, text, error)) {
    case FileRead::Absent:
        return std::nullopt;
    case FileRead::Failed:
        say("The previous file could not be read (" + error + "), so no changes are shown: " + path);
        return std::nullopt;
    case FileRead::Read:
        break;
    }
    auto statements = parseImportFile(text);
    if (!statements)
        say("The previous file is not an import file, so no changes are shown: " + path);
    return statements;
}

void printChanges(const ImportFileStatements& previous, const std::string& path, bool allChanges,
                  std::ostream& out, const Messages& say)
{
    std::string text;
    std::string error;
    if (readFile(path, text, error) != FileRead::Read) {
        say("The new file could not be read back (" + error + "), so no changes are shown: " + path);
        return;
    }
    const auto next = parseImportFile(text);
    if (!next)
        return;
    out << formatChanges(compareImportFiles(previous, *next),
                         allChanges ? std::nullopt : std::optional<std::size_t>(namesShown));
}

int import(const ImportRequest& request, const std::string& outputFile, const Messages& say)
{
    const std::string qjDirectory = ImportCommand::qjDirectory();
    if (qjDirectory.empty()) {
        say(RunTexts::noQJDirectory);
        return exitFailure;
    }
    const std::string commandLine =
        ImportCommand::expand(request.commandTemplate, qjDirectory, outputFile, request.qvrDirectory);
    if (commandLine.empty()) {
        say("The import command line is empty, so no import was started.");
        return exitFailure;
    }
    const ImportOutcome outcome = runImport(commandLine, request.timeout);
    switch (outcome.kind) {
    case ImportOutcome::Kind::Exited:
        if (outcome.exitCode == 0)
            return exitSuccess;
        say("The import command ended with exit status " + std::to_string(outcome.exitCode) + ":\n" + commandLine);
        return exitImporterFailed;
    case ImportOutcome::Kind::Crashed:
        say("The import command ended abnormally (" + outcome.error + "):\n" + commandLine);
        return exitImporterFailed;
    case ImportOutcome::Kind::NotStarted:
        say(std::string(RunTexts::importNotStarted) + "\n\n" + outcome.error + "\n\n" + commandLine);
        return exitFailure;
    case ImportOutcome::Kind::TimedOut:
        say("The import command was still running after " + counted(request.timeout->count(), "second") +
            " and is left running:\n" + commandLine);
        return exitImportTimeout;
    }
    return exitFailure;
}

} // namespace

int runExtract(const ExtractRequest& request, std::ostream& out, std::ostream& err)
{
    const Messages say(err);
    const ConnectionEntries& entries = request.connection;

    if (entries.dbType.empty()) {
        say(RunTexts::noDatabaseType);
        return exitFailure;
    }
    if (entries.dsn.empty()) {
        say(CData::failureText);
        return exitFailure;
    }
    OutputSlot slot;
    const Verification verification = verifyConnection(
        entries, slot, [&say](const std::string& prompt, const std::string& title) { say(title + ' ' + prompt); });
    if (!verification.connected) {
        say(Module1::strConnectStatus);
        return exitFailure;
    }

    if (entries.owner.empty()) {
        say(RunTexts::noTableOwner);
        return exitFailure;
    }
    if (request.alias.empty()) {
        say(RunTexts::noDBAlias);
        return exitFailure;
    }
    Module1::strOutputFile = request.outputFile;
    const auto previous = previousStatements(request.outputFile, say);
    try {
        slot.open(Module1::strOutputFile);
        slot.close();
    } catch (const OutputError& e) {
        say(std::string(RunTexts::writeTestFailed) + "\n\n" + e.what());
        return exitFailure;
    }

    COrder& order = *verification.engine;
    ProgressLine progress(stderr, !request.quiet && ProgressLine::isTerminal(stderr));
    order.setParentForm(&progress);
    order.DBAlias(toEngine(fromEngine(request.alias).toUpper()));
    try {
        order.GetInfo();
        order.WritePKs(request.userTables);
    } catch (const std::exception& e) {
        progress.finish(); // the engine has closed the file
        say(std::string(RunTexts::extractionFailed) + "\n\n" + e.what() + "\n\n" + RunTexts::fileIncomplete + "\n" +
            RunTexts::incompleteFile + Module1::strOutputFile);
        return exitFailure;
    }
    progress.finish();

    out << "Saved to: " << Module1::strOutputFile << " ("
        << counted(order.relationshipStatements(), "relationship statement") << ", "
        << counted(order.primaryKeyStatements(), "primary-key statement") << ")\n";
    if (previous)
        printChanges(*previous, Module1::strOutputFile, request.allChanges, out, say);
    out.flush();

    if (request.import)
        return import(*request.import, Module1::strOutputFile, say);
    return exitSuccess;
}
