#pragma once

#include "ChangeSummary.h"
#include "ReportPage.h"
#include "ReportStatements.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class OutputSlot;

// What a run writes, heard from the output slot as it is written: the index
// of the new statements for the change summary against the file they
// replace, and the statements for the report. Both programs keep one for a
// run. Nothing that goes wrong here (memory included) touches the run: it is
// said through `say` and what cannot be made is left out.
class RunRecord {
public:
    using Say = std::function<void(const std::string&)>;

    // `keepStatements`: gather the statements for a report.
    RunRecord(OutputSlot& slot, std::string outputFile, bool keepStatements, Say say);
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    // The run holds its file and starts writing (ExtractionStep::Extracting):
    // reads the file the run will replace, then hears every line.
    void extracting();

    // After the run: the changes against the previous file; nothing when
    // there was none or, after saying why, when they could not be made.
    const std::optional<StatementChanges>& changes();
    // The same for the report, with why none are shown.
    ReportChanges reportChanges();

    // The statements written; nothing when they were not kept or, after
    // saying why, could not be.
    const ReportStatements* statements();

private:
    void observe(std::string_view line) noexcept;
    void note(const std::string& text);

    OutputSlot& slot_;
    std::string outputFile_;
    bool keepStatements_;
    bool observing_ = false;
    Say say_;
    std::optional<ImportFileIndex> previous_;
    ImportFileIndexer next_;
    std::string summaryFailure_;
    std::optional<StatementChanges> changes_;
    bool compared_ = false;
    ReportStatements statements_;
    std::string statementsFailure_;
    bool statementsFailureSaid_ = false;
    std::string lastNote_;
};
