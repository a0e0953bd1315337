#pragma once

#include "CatalogueColumns.h"
#include "ChangeSummary.h"
#include "Findings.h"
#include "RelationComments.h"
#include "ReportStatements.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What the report's header says of the run.
struct ReportHeader {
    std::string when; // reportTime() of the run's end
    std::string dataSource;
    std::string databaseType;
    std::string owner;
    std::string alias; // as the file writes it
    std::string importFile;
    bool written = true; // false for a check, which writes nothing
    std::size_t relationshipStatements = 0;
    std::size_t primaryKeyStatements = 0;
    // The dictionary's comments by relation name, shown on the join rows:
    // the outcome's, which outlives the page's writing; none when the run
    // did not keep them.
    const RelationComments* comments = nullptr;
};

// A moment as the header gives it: ISO 8601 in UTC, "2026-12-18T20:15:03Z";
// the page shows it in the reader's own time zone.
std::string reportTime(std::chrono::system_clock::time_point moment);

// What the report says of the changes: the lists, or why there are none.
struct ReportChanges {
    std::optional<StatementChanges> changes; // none: no previous file
    std::string note;                        // why no changes are shown, if it is known
};

// Where a page goes: a line at a time, without its line end.
using PageLines = std::function<void(std::string_view line)>;

struct CatalogueColumns;

// The report of one run: a self-contained HTML page with the run's data as
// JSON (a statement a line), the page's script and the graph layout
// (Graphviz as WebAssembly), allowed no network request. `columns` are the
// listed tables' columns as the run read them; none: not read.
void writeReportPage(const ReportHeader& header, const ReportStatements& statements, const Findings& findings,
                     const ReportChanges& changes, const PageLines& line, const CatalogueColumns* columns);
// The same page as one text, its lines ending in '\n'.
std::string reportPage(const ReportHeader& header, const ReportStatements& statements, const Findings& findings,
                       const ReportChanges& changes, const CatalogueColumns* columns = nullptr);

class COrder;
struct ExtractionOutcome;

// The header of the report of a run that `order` made: its data source,
// database type, owner and alias as the file writes them, and the outcome's
// file, counts and comments.
ReportHeader reportHeader(const COrder& order, const ExtractionOutcome& outcome, bool written,
                          std::chrono::system_clock::time_point when);
