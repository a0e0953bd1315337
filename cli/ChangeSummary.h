#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The statements of an import file, each as its whole text (its lines
// without the empty line that ends it), in file order.
struct ImportFileStatements {
    std::vector<std::string> relationships;
    std::vector<std::string> primaryKeys;
};

// The statements of `text`, or nothing when it is not an import file: every
// line ends with CR LF (a cut last line may lack it), and every statement
// begins with "CREATE REL " or "CREATE PK ". An empty text has no statements.
std::optional<ImportFileStatements> parseImportFile(std::string_view text);

// What differs between two import files, as whole statements: a relation
// whose child, parent or join changed is removed and added. Each list holds
// names (the relation name, or the qualified table name of a primary key) in
// sorted order; a statement written twice counts twice.
struct StatementChanges {
    std::vector<std::string> relationshipsAdded;
    std::vector<std::string> relationshipsRemoved;
    std::vector<std::string> primaryKeysAdded;
    std::vector<std::string> primaryKeysRemoved;
};

StatementChanges compareImportFiles(const ImportFileStatements& previous, const ImportFileStatements& next);

// The summary for standard output: counts per kind, and up to `namesShown`
// names of each list (all of them when nothing).
std::string formatChanges(const StatementChanges& changes, std::optional<std::size_t> namesShown);
