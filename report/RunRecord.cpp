#include "RunRecord.h"

#include "NativePath.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "PreviousFile.h"
#include "RunStopped.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

const char* const noSummary = "The change summary could not be made: ";
const char* const noStatements = "The report could not be made: ";
const char* const changedNote = "The previous file could not be read (it changed while it was read), so no changes "
                                "are shown: ";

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
    if (observing_) {
        slot_.setObserver({});
        slot_.setClosing({});
    }
    heard_.reset();
}

void RunRecord::note(const std::string& text)
{
    lastNote_ = text;
    notes_.push_back(text);
}

void RunRecord::sayNotes()
{
    for (const std::string& text : std::exchange(notes_, {}))
        say_(text);
}

void RunRecord::drain()
{
    if (!heard_)
        return;
    const std::string lost = heard_->drain();
    if (lost.empty())
        return;
    if (summary_ == Summary::Reading || summary_ == Summary::Matching)
        giveUp(lost);
    if (keepStatements_ && statementsFailure_.empty()) {
        statementsFailure_ = lost;
        statements_ = {};
    }
}

void RunRecord::giveUp(const std::string& failure)
{
    summary_ = Summary::None;
    previous_.reset();
    pending_ = {};
    found_ = {};
    if (!failure.empty())
        summaryFailure_ = failure;
}

void RunRecord::extracting(ParentForm* host)
{
    host_ = host;
    // The previous file: only a regular file (a device such as /dev/full
    // never ends), judged by its name and again by what was opened.
    try {
        std::error_code error;
        if (std::filesystem::is_regular_file(std::filesystem::status(nativePath(outputFile_), error))) {
            auto previous = std::make_unique<PreviousFile>(outputFile_);
            if (previous->isOpen()) {
                previous_ = std::move(previous);
                summary_ = Summary::Reading;
            } else if (!previous->openFailure().empty()) {
                note("The previous file could not be read (" + previous->openFailure() +
                     "), so no changes are shown: " + outputFile_);
            }
        }
    } catch (const std::exception& e) {
        giveUp(e.what());
    }
    if (previous_ || keepStatements_) {
        try {
            heard_ = std::make_unique<HeardLines>([this](std::string_view line) { observe(line); });
            slot_.setObserver([this](std::string_view lines) { heard_->hear(lines); });
            slot_.setClosing([this] { compare(host_); });
            observing_ = true;
        } catch (const std::exception& e) {
            giveUp(e.what());
            if (keepStatements_)
                statementsFailure_ = e.what();
        }
    }
    sayNotes();
}

void RunRecord::relationRows()
{
    drain(); // the fields are the run's thread's again
    if (!previous_)
        return;
    try {
        previous_->start();
    } catch (const std::exception& e) {
        giveUp(e.what());
    }
}

void RunRecord::observe(std::string_view line) noexcept
{
    if (summary_ == Summary::Reading || summary_ == Summary::Matching) {
        try {
            if (!StatementLines::follow(
                    nextLines_.line(line), [&] { nextName_.assign(nextLines_.name(line)); },
                    [&] { heard(nextLines_.hash(), nextLines_.primaryKey()); }))
                giveUp({});
        } catch (const std::exception& e) {
            giveUp(e.what());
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

void RunRecord::heard(std::uint64_t hash, bool primaryKey)
{
    if (summary_ == Summary::Reading && previous_->read())
        takePrevious();
    if (summary_ == Summary::Reading)
        pending_.add(hash, nextName_, primaryKey);
    else if (summary_ == Summary::Matching && !previous_->statements().match(hash))
        changeList(found_, primaryKey, true).push_back(nextName_);
}

void RunRecord::takePrevious()
{
    previous_->wait({});
    switch (previous_->outcome()) {
    case PreviousFile::Outcome::Foreign:
        giveUp({});
        note("The previous file is not an import file, so no changes are shown: " + outputFile_);
        return;
    case PreviousFile::Outcome::Changed:
        giveUp({});
        note(changedNote + outputFile_);
        return;
    case PreviousFile::Outcome::Failed:
        giveUp(std::string(previous_->failure()));
        return;
    case PreviousFile::Outcome::Statements:
        break;
    }
    summary_ = Summary::Matching;
    // What was heard before the file was read.
    for (const auto& s : pending_.statements()) {
        if (!previous_->statements().match(s.hash))
            changeList(found_, s.primaryKey, true).emplace_back(pending_.name(s));
    }
    pending_ = {};
}

void RunRecord::compare(ParentForm* host)
{
    drain();
    // What the comparison notes is said however it ends.
    struct SaidAtTheEnd {
        RunRecord& record;
        ~SaidAtTheEnd()
        {
            try {
                record.sayNotes();
            } catch (...) {
            }
        }
    } said{*this};
    if (summary_ == Summary::Reading) {
        bool read = false;
        try {
            std::function<bool()> keepWaiting;
            if (host)
                keepWaiting = [host] { return host->pumpEvents(); };
            read = previous_->wait(keepWaiting);
        } catch (const std::exception& e) {
            giveUp(e.what());
            return;
        }
        if (!read) {
            giveUp({});
            throw RunStopped();
        }
    }
    try {
        if (summary_ == Summary::Reading)
            takePrevious();
        if (summary_ != Summary::Matching)
            return;
        // A statement cut short, as it would be read from the file.
        if (nextLines_.finish())
            heard(nextLines_.hash(), nextLines_.primaryKey());
        const bool whole =
            previous_->readUnmatched([this](std::string_view name, bool primaryKey, std::uint32_t copies) {
                auto& list = changeList(found_, primaryKey, false);
                list.insert(list.end(), copies, std::string(name));
            });
        // Closed before the new file takes its place.
        previous_.reset();
        if (!whole) {
            giveUp({});
            note(changedNote + outputFile_);
            return;
        }
        summary_ = Summary::Compared;
    } catch (const std::exception& e) {
        giveUp(e.what());
    }
}

const std::optional<StatementChanges>& RunRecord::changes()
{
    if (compared_)
        return changes_;
    compared_ = true;
    compare(nullptr);
    if (summary_ == Summary::Compared && summaryFailure_.empty()) {
        sortChanges(found_);
        changes_ = std::move(found_);
        found_ = {};
    }
    if (!summaryFailure_.empty())
        note(noSummary + summaryFailure_);
    sayNotes();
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
    drain();
    if (statementsFailure_.empty())
        return &statements_;
    if (!statementsFailureSaid_) {
        statementsFailureSaid_ = true;
        say_(noStatements + statementsFailure_);
    }
    return nullptr;
}
