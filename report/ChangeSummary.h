#pragma once

#include "StatementLines.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The statements of an import file, each kept as its hash (StatementLines)
// and its name (the rest of its first line after the keyword: the relation
// name, or the qualified table of a primary key). A run keeps the file it
// replaces as PreviousStatements, without the names.
class ImportFileIndex {
public:
    struct Statement {
        std::uint64_t hash;
        std::uint32_t nameOffset;
        std::uint32_t nameLength;
        bool primaryKey;
    };

    void add(std::uint64_t hash, std::string_view name, bool primaryKey);
    const std::vector<Statement>& statements() const noexcept { return statements_; }
    std::string_view name(const Statement& s) const noexcept { return {names_.data() + s.nameOffset, s.nameLength}; }

private:
    std::vector<Statement> statements_;
    std::string names_;
};

// Builds the index line by line (each line without its CR LF), as a file is
// read or written.
class ImportFileIndexer {
public:
    // False once the lines are no import file.
    bool line(std::string_view text);
    // The index, or nothing when the lines were no import file.
    std::optional<ImportFileIndex> finish();

private:
    ImportFileIndex index_;
    StatementLines lines_;
    std::string name_;
};

// The statements of an import file, or nothing when it is not one: every
// line ends with CR LF (a cut last line may lack it) and is no longer than
// longestImportLine, and every statement, the first line's included, begins
// with "CREATE REL " or "CREATE PK ". An empty file has no statements.
std::optional<ImportFileIndex> indexImportFile(std::istream& in);
std::optional<ImportFileIndex> indexImportFile(std::string_view text);

// What differs between two import files, as whole statements: a relation
// whose child, parent or join changed is removed and added. Each list holds
// names in sorted order (sortChanges); a statement written twice counts
// twice.
struct StatementChanges {
    std::vector<std::string> relationshipsAdded;
    std::vector<std::string> relationshipsRemoved;
    std::vector<std::string> primaryKeysAdded;
    std::vector<std::string> primaryKeysRemoved;
};

StatementChanges compareImportFiles(const ImportFileIndex& previous, const ImportFileIndex& next);

// The list a statement's name goes into.
std::vector<std::string>& changeList(StatementChanges& changes, bool primaryKey, bool added);
// Puts each list in the order of its names.
void sortChanges(StatementChanges& changes);

// The summary for standard output: counts per kind, and up to `namesShown`
// names of each list (all of them when nothing), saying after the names
// left out where all are listed.
std::string formatChanges(const StatementChanges& changes, std::optional<std::size_t> namesShown,
                          std::string_view whereAll = "--changes lists all");
