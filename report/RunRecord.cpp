#include "RunRecord.h"

#include "NativePath.h"
#include "OutputSlot.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

const char* const noSummary = "The change summary could not be made: ";
const char* const noStatements = "The report could not be made: ";

} // namespace

RunRecord::RunRecord(OutputSlot& slot, std::string outputFile, bool keepStatements, Say say)
    : slot_(slot),
      outputFile_(std::move(outputFile)),
      keepStatements_(keepStatements),
      say_(std::move(say))
{
}

RunRecord::~RunRecord()
{
    // A run refused at its write test never observed the slot another run
    // may be writing through.
    if (observing_)
        slot_.setLineObserver({});
}

void RunRecord::note(const std::string& text)
{
    lastNote_ = text;
    say_(text);
}

void RunRecord::extracting()
{
    // The previous file: only a regular file (a device such as /dev/full
    // never ends).
    try {
        std::error_code error;
        const std::filesystem::path file = nativePath(outputFile_);
        if (std::filesystem::is_regular_file(std::filesystem::status(file, error))) {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                note("The previous file could not be read (" + std::generic_category().message(errno) +
                     "), so no changes are shown: " + outputFile_);
            } else {
                previous_ = indexImportFile(in);
                if (!previous_)
                    note("The previous file is not an import file, so no changes are shown: " + outputFile_);
            }
        }
    } catch (const std::exception& e) {
        previous_.reset();
        summaryFailure_ = e.what();
    }
    if (previous_ || keepStatements_) {
        slot_.setLineObserver([this](std::string_view line) { observe(line); });
        observing_ = true;
    }
}

void RunRecord::observe(std::string_view line) noexcept
{
    if (previous_ && summaryFailure_.empty()) {
        try {
            next_.line(line);
        } catch (const std::exception& e) {
            summaryFailure_ = e.what();
            next_ = {};
            previous_.reset();
        }
    }
    if (keepStatements_ && statementsFailure_.empty()) {
        try {
            statements_.line(line);
        } catch (const std::exception& e) {
            statementsFailure_ = e.what();
            statements_ = {};
        }
    }
}

const std::optional<StatementChanges>& RunRecord::changes()
{
    if (compared_)
        return changes_;
    compared_ = true;
    try {
        if (previous_ && summaryFailure_.empty()) {
            if (auto next = next_.finish())
                changes_ = compareImportFiles(*previous_, *next);
        }
    } catch (const std::exception& e) {
        changes_.reset();
        summaryFailure_ = e.what();
    }
    if (!summaryFailure_.empty())
        note(noSummary + summaryFailure_);
    return changes_;
}

ReportChanges RunRecord::reportChanges()
{
    ReportChanges report;
    report.changes = changes();
    report.note = lastNote_;
    return report;
}

const ReportStatements* RunRecord::statements()
{
    if (!keepStatements_)
        return nullptr;
    if (statementsFailure_.empty())
        return &statements_;
    if (!statementsFailureSaid_) {
        statementsFailureSaid_ = true;
        say_(noStatements + statementsFailure_);
    }
    return nullptr;
}
