// An owner or alias that would split or cut every statement of the import
// file is refused at the run's checks, before anything is read; the file is
// left as it was.
#include "EngineHarness.h"
#include "ExtractionRun.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A type, a relation and a table, so a run that slipped past the checks would have statements to
// write and the file would change.
const DictionaryRows rows{{{"1", "case"}}, {{"1", "case2case", "3", "case"}}, {"table_case"}};

TEST(UnfitEntries, AnOwnerOrAliasWithALineBreakOrANulIsRefusedAtTheChecks)
{
    // This tail would turn one owner or alias into a complete extra statement in the file. It
    // begins with a line break, so it is refused for the same reason as a lone CR or LF.
    const std::string statement = "\r\n\r\nCREATE PK INJ.inj.table_injected\r\n  COLS (objid);";
    struct Text {
        const char* what;
        std::string tail;
        const char* why;
    };
    // The two-byte NUL text needs its explicit length, because a string built from the bare
    // literal would end at the NUL and be empty. In the long text, sa and 98 letters put the NUL
    // at index 100 of the owner, so a check that looks at just the beginning would miss it.
    const Text texts[] = {
        {"CR", "\rX", "holds a line break, which would split"},
        {"LF", "\nX", "holds a line break, which would split"},
        {"CR LF and a whole statement", statement, "holds a line break, which would split"},
        {"a NUL", std::string("\0X", 2), "holds a NUL byte, which would cut"},
        {"a NUL at byte 100 of 10,000", std::string(98, 'x') + '\0' + std::string(9900, 'y'),
         "holds a NUL byte, which would cut"},
    };
    // The owner reaches the run by two ways, the engine and the entries. Each case spoils one
    // place and leaves the others good, so a check missing for one of them cannot hide behind
    // another.
    enum class Where { EnteredOwner, VerifiedOwner, Alias };
    SqliteDatabase db(dictionarySql(rows));
    OwnFolder folder;
    const std::string output = folder.path("out.txt");
    const std::string previous = "CREATE PK LAST.sa.table_case\r\n  COLS (objid);\r\n\r\n";
    // Written once for all fifteen runs: harm done by any of them stays visible in the comparisons
    // that follow.
    std::ofstream(output, std::ios::binary) << previous;
    for (const auto& text : texts) {
        for (const Where where : {Where::EnteredOwner, Where::VerifiedOwner, Where::Alias}) {
            SCOPED_TRACE(std::string(text.what) + ", place " + std::to_string(static_cast<int>(where)));
            // The engine writes the owner it took at the verification; the
            // run checks the one entered now as well.
            Engine engine(db.dsn(), "", "", "MS SQL", where == Where::VerifiedOwner ? "sa" + text.tail : "sa");
            ExtractionEntries entries;
            entries.owner = where == Where::EnteredOwner ? "sa" + text.tail : "sa";
            entries.alias = where == Where::Alias ? "SALESDB" + text.tail : "SALESDB";
            entries.outputFile = output;
            const ExtractionOutcome outcome = runExtraction(entries, *engine.order, engine.slot, engine.form);
            EXPECT_EQ(outcome.kind, ExtractionOutcome::Kind::Refused);
            EXPECT_EQ(outcome.check, ExtractionOutcome::Check::UnfitText);
            // Either source of the owner gives the same wording; the message names just owner or
            // alias.
            EXPECT_EQ(outcome.message, std::string(where == Where::Alias ? "The DB alias " : "The table owner ") +
                                           text.why + " every statement in the import file.");
            EXPECT_EQ(engine.form.pumped, 0) << "nothing was read";
            EXPECT_EQ(readFile(output), previous);
            // Counts the folder's entries: the output file alone, with no temporary file beside
            // it.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                    std::filesystem::directory_iterator()),
                      1);
        }
    }
}

} // namespace
