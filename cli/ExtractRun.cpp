#include "ExtractRun.h"

#include "CData.h"
#include "ChangeSummary.h"
#include "ConnectionVerification.h"
#include "EngineText.h"
#include "ExitStatus.h"
#include "ExtractionRun.h"
#include "ImportCommand.h"
#include "Module1.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "ProcessStart.h"
#include "ProgressLine.h"
#include "RunTexts.h"
#include "StopSignals.h"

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
    const auto commandLine = ImportCommand::build(request.commandTemplate, outputFile, request.qvrDirectory);
    if (!commandLine) {
        say(RunTexts::noQJDirectory);
        return exitFailure;
    }
    if (commandLine->empty()) {
        say("The import command line is empty, so no import was started.");
        return exitFailure;
    }
    using Kind = ProcessStart::Outcome::Kind;
    const ProcessStart::Outcome outcome = ProcessStart::run(*commandLine, request.timeout);
    switch (outcome.kind) {
    case Kind::Exited:
        if (outcome.exitCode == 0)
            return exitSuccess;
        say("The import command ended with exit status " + std::to_string(outcome.exitCode) + ":\n" + *commandLine);
        return exitImporterFailed;
    case Kind::Crashed:
        say("The import command ended abnormally (" + outcome.error + "):\n" + *commandLine);
        return exitImporterFailed;
    case Kind::NotStarted:
        say(std::string(RunTexts::importNotStarted) + "\n\n" + outcome.error + "\n\n" + *commandLine);
        return exitFailure;
    case Kind::TimedOut:
        say("The import command was still running after " + counted(request.timeout->count(), "second") +
            " and is left running:\n" + *commandLine);
        return exitImportTimeout;
    }
    return exitFailure;
}

// The progress line, which also reads the previous file once the run has
// passed its checks, before the write test.
class TerminalHost : public ProgressLine {
public:
    TerminalHost(bool enabled, const std::string& outputFile, const Messages& say)
        : ProgressLine(stderr, enabled), outputFile_(outputFile), say_(say)
    {
    }
    bool pumpEvents() override { return ProgressLine::pumpEvents() && StopSignals::received() == 0; }
    void stepReached(ExtractionStep step) override
    {
        if (step == ExtractionStep::Checked)
            previous = previousStatements(outputFile_, say_);
    }

    std::optional<ImportFileStatements> previous;

private:
    const std::string& outputFile_;
    const Messages& say_;
};

} // namespace

int runExtract(const ExtractRequest& request, std::ostream& out, std::ostream& err)
{
    const Messages say(err);
    const StopSignals stopOnSignal;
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

    TerminalHost host(!request.quiet && ProgressLine::isTerminal(stderr), request.outputFile, say);
    const ExtractionOutcome outcome = runExtraction(
        {entries.owner, request.alias, request.outputFile, request.userTables}, *verification.engine, slot, host);
    host.finish();
    switch (outcome.kind) {
    case ExtractionOutcome::Kind::Refused:
        say(outcome.message);
        return exitFailure;
    case ExtractionOutcome::Kind::Failed:
        say(extractionFailedText(outcome) + "\n" + RunTexts::notSaved + outcome.path);
        return exitFailure;
    case ExtractionOutcome::Kind::Stopped:
        say(RunTexts::stopped);
        return exitStoppedBySignal + StopSignals::received();
    case ExtractionOutcome::Kind::Saved:
        break;
    }

    out << "Saved to: " << outcome.path << " ("
        << counted(outcome.relationshipStatements, "relationship statement") << ", "
        << counted(outcome.primaryKeyStatements, "primary-key statement") << ")\n";
    if (host.previous)
        printChanges(*host.previous, outcome.path, request.allChanges, out, say);
    out.flush();

    if (request.import)
        return import(*request.import, outcome.path, say);
    return exitSuccess;
}
