#pragma once

#include "ChangeSummary.h"
#include "HeardLines.h"
#include "ReportPage.h"
#include "ReportStatements.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OutputSlot;
class ParentForm;
class PreviousFile;

// What a run writes, heard from the output slot as it is written: the
// statements that differ from the file they replace, for the change summary,
// and the statements for the report, taken apart line by line (HeardLines)
// on the run's thread as it writes. Both programs keep one
// for a run. Nothing that goes wrong here (memory included) touches the run:
// it is said through `say`, on the caller's thread, and what cannot be made
// is left out.
class RunRecord {
public:
    using Say = std::function<void(const std::string&)>;

    // `keepStatements`: gather the statements for a report.
    RunRecord(OutputSlot& slot, std::string outputFile, bool keepStatements, Say say);
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    // The run holds its file and starts writing (ExtractionStep::Extracting):
    // the file the run will replace is opened, and every line is heard.
    // Before the new file takes its place the record waits for that file's
    // reading to end, asking the host's pumpEvents (when there is a host)
    // every few milliseconds: a stop there stops the run.
    void extracting(ParentForm* host = nullptr);
    // The relation rows arrive (ExtractionStep::RelationRows): the previous
    // file is read beside them. Comparing starts its reading, when this was
    // never reached.
    void relationRows();

    // After the run: the changes against the previous file; nothing when
    // there was none or, after saying why, when they could not be made.
    const std::optional<StatementChanges>& changes();
    // The same for the report, with why none are shown.
    ReportChanges reportChanges();

    // The statements written; nothing when they were not kept or, after
    // saying why, could not be.
    const ReportStatements* statements();

private:
    // Where the comparison with the previous file is.
    enum class Summary {
        None,     // no previous file, or no summary to make
        Reading,  // the previous file is being read: statements heard wait in pending_
        Matching, // each statement heard is matched as it comes
        Compared, // the lists are complete
    };

    // A line heard, on the run's thread.
    void observe(std::string_view line) noexcept;
    // Observes the last line written when it has no CR LF.
    void drain();
    // Says what the record has noted since it last said anything.
    void sayNotes();
    // A whole statement of the new file; its name is in nextName_.
    void heard(std::uint64_t hash, bool primaryKey);
    // The previous file has been read: what it holds, matched against what
    // was heard meanwhile.
    void takePrevious();
    // Ends the comparison and closes the previous file: in the slot's
    // closing hook, before the new file takes its place (throws RunStopped
    // when the host says stop while the reading goes on).
    void compare(ParentForm* host);
    // No summary after all; `failure` (when not empty) is said with changes().
    void giveUp(const std::string& failure);
    void note(const std::string& text);

    OutputSlot& slot_;
    std::string outputFile_;
    bool keepStatements_;
    bool observing_ = false;
    Say say_;
    ParentForm* host_ = nullptr;

    Summary summary_ = Summary::None;
    std::unique_ptr<PreviousFile> previous_;
    StatementLines nextLines_;
    std::string nextName_; // of the statement being heard
    ImportFileIndex pending_;
    StatementChanges found_;
    std::string summaryFailure_;
    std::optional<StatementChanges> changes_;
    bool compared_ = false;

    ReportStatements statements_;
    std::string statementsFailure_;
    bool statementsFailureSaid_ = false;
    std::string lastNote_;
    std::vector<std::string> notes_; // not said yet

    std::unique_ptr<HeardLines> heard_;
};
