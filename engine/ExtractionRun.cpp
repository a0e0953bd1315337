#include "ExtractionRun.h"

#include "AliasCase.h"
#include "COrder.h"
#include "Module1.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "RunStopped.h"
#include "RunTexts.h"
#include "StatementText.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

namespace {

using Outcome = ExtractionOutcome;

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
    // The engine writes the owner it took at the verification.
    for (const auto& [name, text] : {std::pair{"table owner", std::string_view(entries.owner)},
                                     std::pair{"table owner", std::string_view(order.strOwner())},
                                     std::pair{"DB alias", std::string_view(entries.alias)}}) {
        if (const char* why = statementBreak(text))
            return refused(Outcome::Check::UnfitText,
                           std::string("The ") + name + ' ' + why + " every statement in the import file.");
    }

    Module1::strOutputFile = entries.outputFile;
    host.stepReached(ExtractionStep::Checked);
    // A second run during this one replaces strOutputFile; this run keeps
    // naming the file it writes.
    Outcome outcome;
    outcome.path = Module1::strOutputFile;
    // Held to the end of the run: the named file changes only when
    // WritePKs has written the last statement.
    std::optional<OutputSlot::Reservation> reservation;
    try {
        reservation.emplace(slot, outcome.path,
                            entries.checkOnly ? OutputSlot::Reservation::Mode::Discard
                                              : OutputSlot::Reservation::Mode::Write);
    } catch (const OutputError& e) {
        Outcome failed = refused(Outcome::Check::WriteTest, std::string(RunTexts::writeTestFailed) + "\n\n" + e.what());
        failed.path = outcome.path;
        return failed;
    }
    outcome.fileExisted = reservation->fileExisted();
    outcome.writtenDirectly = reservation->writtenDirectly();
    if (!order.tableListError().empty()) {
        // The primary keys and the many-to-many tables depend on it.
        outcome.kind = Outcome::Kind::Failed;
        outcome.message = std::string(RunTexts::noTableList) + order.tableListError();
        return outcome;
    }
    if (order.colTables().empty()) {
        outcome.kind = Outcome::Kind::Failed;
        outcome.message = RunTexts::emptyTableList;
        return outcome;
    }

    host.stepReached(ExtractionStep::Extracting);
    order.setParentForm(&host);
    order.setCheckOnly(entries.checkOnly);
    order.setFindingsListed(entries.findingsListed);
    order.setColumnsRead(entries.readColumns);
    order.setRunKept(entries.keepRun && !entries.readColumns);
    order.setCommentsKept(entries.relationComments);
    order.DBAlias(aliasUpper(entries.alias));
    try {
        order.GetInfo();
        if (entries.strict && order.findings().count() > 0) {
            slot.cancel();
            outcome.kind = Outcome::Kind::Flagged;
            outcome.findings = order.findings();
            outcome.columns = order.columns();
            outcome.comments = order.takeRelationComments();
            return outcome;
        }
        host.stepReached(ExtractionStep::PrimaryKeys);
        order.WritePKs(entries.userTables);
    } catch (const RunStopped&) {
        outcome.kind = Outcome::Kind::Stopped;
        return outcome;
    } catch (const FileNotPutBack& e) {
        outcome.kind = Outcome::Kind::Failed;
        outcome.message = e.what();
        outcome.fileNotPutBack = true;
        return outcome;
    } catch (const std::exception& e) {
        outcome.kind = Outcome::Kind::Failed;
        outcome.message = e.what();
        return outcome;
    }
    outcome.relationshipStatements = order.relationshipStatements();
    outcome.primaryKeyStatements = order.primaryKeyStatements();
    outcome.findings = order.findings();
    outcome.columns = order.columns();
    outcome.comments = order.takeRelationComments();
    return outcome;
}

void checkColumnsAfterRun(COrder& order, ExtractionOutcome& outcome, const std::function<bool()>& keepGoing)
{
    if (outcome.kind != Outcome::Kind::Saved || outcome.columns.state != CatalogueColumns::State::NotRead)
        return;
    order.checkColumnsAfterRun(keepGoing);
    outcome.findings = order.findings();
    outcome.columns = order.columns();
}

const std::string& sharedOutputFile() noexcept
{
    return Module1::strOutputFile;
}

std::string extractionFailedText(const ExtractionOutcome& outcome)
{
    return std::string(RunTexts::extractionFailed) + "\n\n" + outcome.message + "\n\n" +
           (outcome.writtenDirectly  ? RunTexts::writtenIncomplete
            : outcome.fileNotPutBack ? RunTexts::fileNotPutBack
            : outcome.fileExisted    ? RunTexts::fileNotChanged
                                     : RunTexts::noFileWritten);
}
