#pragma once

#include "CatalogueColumns.h"
#include "Findings.h"
#include "RelationComments.h"

#include <cstddef>
#include <functional>
#include <string>

class COrder;
class OutputSlot;
class ParentForm;

// The entries an extraction run takes from its caller at the moment it
// starts. The engine itself was made by the latest verification.
struct ExtractionEntries {
    std::string owner;          // the table owner as now entered: must not be empty
    std::string alias;          // the DB alias as typed; the engine gets it upper-cased
    std::string outputFile;     // the import file
    bool userTables = true;     // primary keys of "x" tables too
    bool checkOnly = false;     // write nowhere: the statements only reach the slot's observer
    bool strict = false;        // findings fail the run before the file is replaced
    bool findingsListed = true; // the findings' rows are kept; otherwise they are only counted
    // The listed tables' columns are read after the dictionary, and the joins
    // and keys checked against them (a check, a report); not otherwise.
    bool readColumns = false;
    // The dictionary is kept after a run that did not read them, so that
    // checkColumnsAfterRun can check its joins when they are asked for (the
    // window); not otherwise.
    bool keepRun = false;
    // The dictionary's comments on the relations are kept for a report.
    bool relationComments = false;
};

// How a run ended, for its caller to present.
struct ExtractionOutcome {
    enum class Kind {
        Saved,   // the file holds every statement
        Refused, // a check stopped the run before anything was written
        Failed,  // the engine failed after the write test
        Stopped, // the host asked the run to stop
        Flagged, // a strict run found what the database cannot back
    };
    // UnfitText: the owner or the alias holds what would split or cut the
    // statements (a line break, a NUL).
    enum class Check { None, TableOwner, DBAlias, UnfitText, WriteTest };

    Kind kind = Kind::Saved;
    Check check = Check::None;
    // Refused: the check's text (the write test's with the system's
    // description); Failed: the reason.
    std::string message;
    // The file this run wrote: Module1::strOutputFile as the run set it.
    std::string path;
    // Whether the named file existed before the run (a failed run leaves it
    // as it was).
    bool fileExisted = false;
    // Whether it was written in place (a device, a pipe).
    bool writtenDirectly = false;
    // Whether a failure left it other than it was (written over in place,
    // what it held not put back; the message says where that is kept).
    bool fileNotPutBack = false;
    std::size_t relationshipStatements = 0;
    std::size_t primaryKeyStatements = 0;
    // What the statements name that the database cannot back (Saved, Flagged).
    Findings findings;
    // The listed tables' columns (Saved, Flagged): NotRead unless
    // ExtractionEntries::readColumns asked for them; Unavailable, with why,
    // when the catalogue gave none.
    CatalogueColumns columns;
    // The dictionary's comments by relation name (Saved, Flagged): empty
    // unless ExtractionEntries::relationComments asked for them.
    RelationComments comments;
};

// The extraction run that "Extract Schema" and relvanta-extract perform:
// checks the owner and alias, sets Module1::strOutputFile, proves the file
// writable through the output slot, hands the engine its host and the
// upper-cased alias, then GetInfo and WritePKs. The host hears each step
// and moves its bars; nothing is shown from here.
ExtractionOutcome runExtraction(const ExtractionEntries& entries, COrder& order, OutputSlot& slot, ParentForm& host);

// After a saved run whose entries kept it and read no columns: reads the
// listed tables' columns now, on the engine's connection, and puts them in
// the outcome with the run's findings and those of its joins and keys
// against them, as readColumns would have; once for a run. `keepGoing` is
// asked throughout, and every few milliseconds while a call waits (the
// connection's time limits apply); RunStopped once it answers false. What
// cannot be read is a finding; the file is not touched.
void checkColumnsAfterRun(COrder& order, ExtractionOutcome& outcome, const std::function<bool()>& keepGoing);

// Module1::strOutputFile: the file of the latest run, as the run set it.
const std::string& sharedOutputFile() noexcept;

// The text of a failed run: the reason and what became of the file.
std::string extractionFailedText(const ExtractionOutcome& outcome);
