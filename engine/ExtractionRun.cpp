#include "ExtractionRun.h"

#include "COrder.h"
#include "Module1.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "RunStopped.h"
#include "RunTexts.h"

#include <algorithm>
#include <exception>

namespace {

using Outcome = ExtractionOutcome;

std::string upperCase(std::string text)
{
    std::ranges::transform(text, text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return text;
}

Outcome refused(Outcome::Check check, std::string message)
{
    Outcome outcome;
    outcome.kind = Outcome::Kind::Refused;
    outcome.check = check;
    outcome.message = std::move(message);
    return outcome;
}

} // namespace

ExtractionOutcome runExtraction(const ExtractionEntries& entries, COrder& order, OutputSlot& slot, ParentForm& host)
{
    if (entries.owner.empty())
        return refused(Outcome::Check::TableOwner, RunTexts::noTableOwner);
    if (entries.alias.empty())
        return refused(Outcome::Check::DBAlias, RunTexts::noDBAlias);

    Module1::strOutputFile = entries.outputFile;
    host.stepReached(ExtractionStep::Checked);
    // A second run during this one replaces strOutputFile; this run keeps
    // naming the file it writes.
    Outcome outcome;
    outcome.path = Module1::strOutputFile;
    try {
        slot.open(outcome.path);
        slot.close();
    } catch (const OutputError& e) {
        Outcome failed = refused(Outcome::Check::WriteTest, std::string(RunTexts::writeTestFailed) + "\n\n" + e.what());
        failed.path = outcome.path;
        return failed;
    }

    host.stepReached(ExtractionStep::Extracting);
    order.setParentForm(&host);
    order.DBAlias(upperCase(entries.alias));
    try {
        order.GetInfo();
        host.stepReached(ExtractionStep::PrimaryKeys);
        order.WritePKs(entries.userTables);
    } catch (const RunStopped&) {
        outcome.kind = Outcome::Kind::Stopped;
        return outcome;
    } catch (const std::exception& e) {
        outcome.kind = Outcome::Kind::Failed;
        outcome.message = e.what();
        return outcome;
    }
    outcome.relationshipStatements = order.relationshipStatements();
    outcome.primaryKeyStatements = order.primaryKeyStatements();
    return outcome;
}

std::string extractionFailedText(const ExtractionOutcome& outcome)
{
    return std::string(RunTexts::extractionFailed) + "\n\n" + outcome.message + "\n\n" + RunTexts::fileIncomplete;
}
