#include "ExtractRun.h"

#include "COrder.h"
#include "ChangeSummary.h"
#include "CommandLine.h"
#include "ConnectionVerification.h"
#include "EngineText.h"
#include "ExitStatus.h"
#include "ExtractionRun.h"
#include "FileIdentity.h"
#include "FindingsReport.h"
#include "ImportCommand.h"
#include "NativePath.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "ProcessStart.h"
#include "ProgressLine.h"
#include "ReportFile.h"
#include "ReportPage.h"
#include "RunRecord.h"
#include "RunTexts.h"
#include "StopSignals.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>
#include <ostream>

namespace {

constexpr std::size_t namesShown = 10;
constexpr char reportNotWritten[] = "The report could not be written:";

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

int import(const ImportRequest& request, const std::string& outputFile, const Messages& say)
{
    // Paths and command lines, which the process start takes as they are.
    const auto arguments = ImportCommand::build(request.commandTemplate, outputFile, request.qvrDirectory);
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

// The progress line, which also keeps the run's record: from the moment the
// run holds its file it hears the statements for the change summary and the
// report.
class TerminalHost : public ProgressLine {
public:
    TerminalHost(bool enabled, RunRecord& record) : ProgressLine(stderr, enabled), record_(record) { }

    bool pumpEvents() override { return ProgressLine::pumpEvents() && StopSignals::received() == 0; }
    void stepReached(ExtractionStep step) override
    {
        if (step == ExtractionStep::Extracting)
            record_.extracting(this);
        else if (step == ExtractionStep::RelationRows)
            record_.relationRows();
    }

private:
    RunRecord& record_;
};

// The changes against the previous file, when there was one.
void printChanges(std::ostream& out, RunRecord& record, std::optional<std::size_t> shown)
{
    if (const auto& changes = record.changes())
        out << formatChanges(*changes, shown);
}

// Writes the run's report; false, after saying why, when it could not be.
bool writeReport(ReportFile& file, RunRecord& record, const COrder& order, const ExtractionOutcome& outcome,
                 bool written, std::ostream& out, const Messages& say)
{
    try {
        if (const ReportStatements* statements = record.statements()) {
            file.write([&](const PageLines& line) {
                writeReportPage(reportHeader(order, outcome, written, std::chrono::system_clock::now()), *statements,
                                outcome.findings, record.reportChanges(), line, &outcome.columns);
            });
            out << "Report: " << file.path() << '\n' << std::flush;
            return true;
        }
    } catch (const std::exception& e) {
        say(std::string(reportNotWritten) + "\n\n" + e.what() + "\n\n" + file.path());
        return false;
    }
    say(std::string(reportNotWritten) + "\n\n" + file.path());
    return false;
}

// The files a run is refused for before it connects: the usage error's
// status, after saying why, or none.
std::optional<int> refusedFiles(const ExtractRequest& request, const Messages& say)
{
    if (request.outputFile.empty()) {
        say("No output file: give --output FILE.");
        return exitUsage;
    }
    if (request.reportFile && FileIdentity::sameFile(*request.reportFile, request.outputFile)) {
        say("--report and --output name the same file: " + *request.reportFile);
        return exitUsage;
    }
    return std::nullopt;
}

// Where the run's summary goes: a file or page written to standard output
// leaves it to the data, and what the run says goes with its messages.
std::ostream& summaryStream(const ExtractRequest& request, std::ostream& standardOut, std::ostream& err)
{
    return (!request.check && FileIdentity::isStandardOutput(request.outputFile)) ||
                   (request.reportFile && FileIdentity::isStandardOutput(*request.reportFile))
               ? err
               : standardOut;
}

// The report is held from before the run, so that one that cannot be
// written stops the run before anything has changed: false, after saying
// why, when it cannot be.
bool holdReport(const ExtractRequest& request, std::optional<ReportFile>& report, const Messages& say)
{
    if (!request.reportFile)
        return true;
    try {
        report.emplace(*request.reportFile);
        return true;
    } catch (const OutputError& e) {
        // The write test's text names the file.
        say(std::string(reportNotWritten) + "\n\n" + e.what());
        return false;
    }
}

ExtractionEntries extractionEntries(const ExtractRequest& request)
{
    return {.owner = request.connection.owner,
            .alias = request.alias,
            .outputFile = request.outputFile,
            .userTables = request.userTables,
            .checkOnly = request.check,
            .strict = request.strict,
            // A saved run only counts them.
            .findingsListed = request.check || request.strict || request.reportFile.has_value(),
            // Their cost only where they are shown.
            .readColumns = request.check || request.reportFile.has_value(),
            .relationComments = request.reportFile.has_value()};
}

// What a run that saved, or checked, says and writes after it.
struct RunEnd {
    std::ostream& out;
    RunRecord& record;
    const COrder& engine;
    const ExtractionOutcome& outcome;
    std::optional<ReportFile>& report;
    std::optional<std::size_t> shown;
    const Messages& say;
};

int endCheck(const RunEnd& end)
{
    const ExtractionOutcome& outcome = end.outcome;
    end.out << "Checked: " << counted(outcome.relationshipStatements, "relationship statement") << ", "
            << counted(outcome.primaryKeyStatements, "primary-key statement") << "; nothing was written.\n"
            << formatFindings(outcome.findings, end.shown);
    printChanges(end.out, end.record, end.shown);
    end.out.flush();
    if (end.report && !writeReport(*end.report, end.record, end.engine, outcome, false, end.out, end.say))
        return exitFailure;
    return outcome.findings.count() == 0 ? exitSuccess : exitFindings;
}

int endSaved(const RunEnd& end, const std::optional<ImportRequest>& importRequest)
{
    const ExtractionOutcome& outcome = end.outcome;
    end.out << "Saved to: " << outcome.path << " (" << counted(outcome.relationshipStatements, "relationship statement")
            << ", " << counted(outcome.primaryKeyStatements, "primary-key statement") << ")\n";
    // What a stream or a log held before is no previous import file.
    if (!outcome.writtenDirectly)
        printChanges(end.out, end.record, end.shown);
    end.out.flush();
    if (outcome.findings.count() > 0)
        end.say(findingsLine(outcome.findings.count()));
    // The file is saved; without the report asked for, the run has failed.
    if (end.report && !writeReport(*end.report, end.record, end.engine, outcome, true, end.out, end.say))
        return exitFailure;

    if (importRequest)
        return import(*importRequest, outcome.path, end.say);
    return exitSuccess;
}

} // namespace

int runExtract(const ExtractRequest& request, std::ostream& standardOut, std::ostream& err)
{
    const Messages say(err);
    // A template that cannot be what was meant is refused before anything is read.
    if (request.import && CommandLine::quoteLeftOpen(request.import->commandTemplate)) {
        say(std::string(RunTexts::unclosedQuote) + "\n\n" + request.import->commandTemplate);
        return exitFailure;
    }
    const StopSignals stopOnSignal;
    const ConnectionEntries& entries = request.connection;
    if (const std::optional<int> refused = refusedFiles(request, say))
        return *refused;
    std::ostream& out = summaryStream(request, standardOut, err);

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

    std::optional<ReportFile> report;
    if (!holdReport(request, report, say))
        return exitFailure;
    // What the record says during the run (a previous file it cannot
    // compare) starts on a line of its own.
    ProgressLine* progress = nullptr;
    RunRecord record(slot, request.outputFile, report.has_value(), [&](const std::string& text) {
        if (progress)
            progress->finish();
        say(text);
    });
    TerminalHost host(!request.quiet && ProgressLine::isTerminal(stderr), record);
    progress = &host;
    const ExtractionOutcome outcome = runExtraction(extractionEntries(request), *verification.engine, slot, host);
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
    const RunEnd end{out, record, *verification.engine, outcome, report, shown, say};
    return request.check ? endCheck(end) : endSaved(end, request.import);
}
