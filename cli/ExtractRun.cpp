#include "ExtractRun.h"

#include "ChangeSummary.h"
#include "CommandLine.h"
#include "ConnectionVerification.h"
#include "EngineText.h"
#include "ExitStatus.h"
#include "ExtractionRun.h"
#include "FindingsReport.h"
#include "ImportCommand.h"
#include "NativePath.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "ProcessStart.h"
#include "ProgressLine.h"
#include "RunTexts.h"
#include "StopSignals.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <ostream>

namespace {

constexpr std::size_t namesShown = 10;

class Messages {
public:
    explicit Messages(std::ostream& err) : err_(err) { }
    void operator()(const std::string& text) const { err_ << text << '\n' << std::flush; }

private:
    std::ostream& err_;
};

std::string counted(std::size_t count, const char* what)
{
    return std::to_string(count) + ' ' + what + (count == 1 ? "" : "s");
}

// The index of the import file at `path`; nothing when there is no regular
// file there (a device such as /dev/full never ends), or, after saying why,
// when it cannot be read or is no import file.
std::optional<ImportFileIndex> indexOf(const std::string& path, const char* which, const Messages& say)
{
    std::error_code error;
    const std::filesystem::path file = nativePath(path);
    if (!std::filesystem::is_regular_file(std::filesystem::status(file, error)))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        say(std::string("The ") + which + " file could not be read (" + std::generic_category().message(errno) +
            "), so no changes are shown: " + path);
        return std::nullopt;
    }
    auto index = indexImportFile(in);
    if (!index)
        say(std::string("The ") + which + " file is not an import file, so no changes are shown: " + path);
    return index;
}

// An engine text as the import command takes it: UTF-8 on Windows, whatever
// the engine's own encoding there; elsewhere the bytes as they are, which
// need not be UTF-8.
std::string importText(const std::string& text)
{
#ifdef _WIN32
    return fromEngine(text).toStdString();
#else
    return text;
#endif
}

int import(const ImportRequest& request, const std::string& outputFile, const Messages& say)
{
    const auto arguments = ImportCommand::build(importText(request.commandTemplate), importText(outputFile),
                                                importText(request.qvrDirectory));
    if (const char* refusal = RunTexts::importRefusal(arguments)) {
        say(refusal);
        return exitFailure;
    }
    const std::string commandLine = CommandLine::join(*arguments);
    if (const int signal = StopSignals::received()) {
        say("Stopped: no import was started:\n" + commandLine);
        return exitStoppedBySignal + signal;
    }
    using Kind = ProcessStart::Outcome::Kind;
    const ProcessStart::Outcome outcome =
        ProcessStart::run(*arguments, request.timeout, [] { return StopSignals::received() != 0; });
    switch (outcome.kind) {
    case Kind::Exited:
        if (outcome.exitCode == 0)
            return exitSuccess;
        say("The import command ended with exit status " + std::to_string(outcome.exitCode) + ":\n" + commandLine);
        return exitImporterFailed;
    case Kind::Crashed:
        say("The import command ended abnormally (" + outcome.error + "):\n" + commandLine);
        return exitImporterFailed;
    case Kind::NotStarted:
        say(std::string(RunTexts::importNotStarted) + "\n\n" + outcome.error + "\n\n" + commandLine);
        return exitFailure;
    case Kind::TimedOut:
        say("The import command was still running after " + counted(request.timeout->count(), "second") +
            " and is left running:\n" + commandLine);
        return exitImportTimeout;
    case Kind::Stopped:
        say("Stopped: the import command is left running:\n" + commandLine);
        return exitStoppedBySignal + StopSignals::received();
    }
    return exitFailure;
}

const char* const noSummary = "The change summary could not be made: ";

// The progress line, which also makes the change summary: it reads the
// previous file once the run has passed its checks, before the write test,
// and then indexes the new statements as they are written. Nothing that goes
// wrong in the summary (memory included) touches the run.
class TerminalHost : public ProgressLine {
public:
    TerminalHost(bool enabled, const std::string& outputFile, OutputSlot& slot, const Messages& say)
        : ProgressLine(stderr, enabled),
          outputFile_(outputFile),
          slot_(slot),
          say_(say)
    {
    }
    ~TerminalHost() override { slot_.setLineObserver({}); }
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    bool pumpEvents() override { return ProgressLine::pumpEvents() && StopSignals::received() == 0; }
    void stepReached(ExtractionStep step) override
    {
        if (step != ExtractionStep::Checked)
            return;
        try {
            previous_ = indexOf(outputFile_, "previous", say_);
        } catch (const std::exception& e) {
            failure_ = e.what();
        }
        if (previous_)
            slot_.setLineObserver([this](std::string_view line) { observe(line); });
    }

    // The changes against the previous file, when there was one.
    void printChanges(std::ostream& out, std::optional<std::size_t> shown)
    {
        try {
            if (previous_ && failure_.empty()) {
                if (auto next = next_.finish())
                    out << formatChanges(compareImportFiles(*previous_, *next), shown);
            }
        } catch (const std::exception& e) {
            failure_ = e.what();
        }
        if (!failure_.empty())
            say_(noSummary + failure_);
    }

private:
    void observe(std::string_view line) noexcept
    {
        if (!failure_.empty())
            return;
        try {
            next_.line(line);
        } catch (const std::exception& e) {
            failure_ = e.what();
            next_ = {};
            previous_.reset();
        }
    }

    const std::string& outputFile_;
    OutputSlot& slot_;
    const Messages& say_;
    std::optional<ImportFileIndex> previous_;
    ImportFileIndexer next_;
    std::string failure_;
};

} // namespace

int runExtract(const ExtractRequest& request, std::ostream& out, std::ostream& err)
{
    const Messages say(err);
    const StopSignals stopOnSignal;
    const ConnectionEntries& entries = request.connection;

    if (request.timeout)
        limitConnectionWaits(*request.timeout);
    OutputSlot slot;
    const Verification verification = verifyConnection(
        entries, slot,
        [&say](const std::string& prompt, const std::string& title, const std::string&) { say(title + ' ' + prompt); },
        [] { return StopSignals::received() == 0; });
    if (verification.outcome == Verification::Outcome::NoDatabaseType) {
        say(RunTexts::noDatabaseType);
        return exitFailure;
    }
    if (verification.stopped) {
        say(RunTexts::stopped);
        return exitStoppedBySignal + StopSignals::received();
    }
    if (!verification.connected) {
        say(verification.statusText);
        if (!verification.errorDetail.empty())
            say(verification.errorDetail);
        return exitFailure;
    }

    TerminalHost host(!request.quiet && ProgressLine::isTerminal(stderr), request.outputFile, slot, say);
    const ExtractionOutcome outcome = runExtraction({.owner = entries.owner,
                                                     .alias = request.alias,
                                                     .outputFile = request.outputFile,
                                                     .userTables = request.userTables,
                                                     .checkOnly = request.check,
                                                     .strict = request.strict},
                                                    *verification.engine, slot, host);
    host.finish();
    const auto shown = request.allChanges ? std::nullopt : std::optional<std::size_t>(namesShown);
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
    case ExtractionOutcome::Kind::Flagged:
        out << formatFindings(outcome.findings, shown) << std::flush;
        say(findingsLine(outcome.findings.count()) + "\n--strict: the file was not changed.\n" + RunTexts::notSaved +
            outcome.path);
        return exitFindings;
    case ExtractionOutcome::Kind::Saved:
        break;
    }

    if (request.check) {
        out << "Checked: " << counted(outcome.relationshipStatements, "relationship statement") << ", "
            << counted(outcome.primaryKeyStatements, "primary-key statement") << "; nothing was written.\n"
            << formatFindings(outcome.findings, shown);
        host.printChanges(out, shown);
        out.flush();
        return outcome.findings.count() == 0 ? exitSuccess : exitFindings;
    }

    out << "Saved to: " << outcome.path << " (" << counted(outcome.relationshipStatements, "relationship statement")
        << ", " << counted(outcome.primaryKeyStatements, "primary-key statement") << ")\n";
    // What a stream or a log held before is no previous import file.
    if (!outcome.writtenDirectly)
        host.printChanges(out, shown);
    out.flush();
    if (outcome.findings.count() > 0)
        say(findingsLine(outcome.findings.count()));

    if (request.import)
        return import(*request.import, outcome.path, say);
    return exitSuccess;
}
