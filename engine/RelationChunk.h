#pragma once

#include "Dictionary.h"
#include "Findings.h"
#include "RelationStatements.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class StatementWriter;
struct CatalogueColumns;
struct TableColumns;

// What the statements of every run of table types share: read-only while
// runs are written, on several threads at once, but for the counts of the
// names written, which each run adds to atomically.
struct RelationContext {
    RelationContext(const Dictionary& read, std::string_view tableList, const NamedTables& listed,
                    std::string_view dbAlias, std::string_view tableOwner, bool rowsListed,
                    const CatalogueColumns* catalogueColumns);

    // The physical table of a dictionary name ("table_" + name), and
    // whether it is an entry of the table list (upper-cased and whole).
    struct TypeTable {
        std::string physical;
        bool listed = false;
        const TableColumns* columns = nullptr; // when the catalogue gave them
        const std::string* named = nullptr;    // its entry of namedTables, if it has one
    };
    TypeTable typeTable(std::string_view name) const;

    const Dictionary& dictionary;
    const NamedTables& namedTables;
    // The listed tables' columns, which the joins are checked against; none
    // when they were not read.
    const CatalogueColumns* columns;
    std::string tableListUpper;
    // The listed names that hold "MTM_", each followed by "|".
    std::string mtmTables;
    std::unordered_set<std::string_view> listedTables; // whole entries of tableListUpper
    std::string alias;
    std::string owner;
    bool findingsListed;
    // For every many-to-many row in the order the pass meets it, whether
    // it writes its pair (a pair is written once, from the side the name
    // map lists first).
    std::vector<bool> pairWritten;
    // By name number: how often it is written as a relation's name.
    std::vector<std::uint32_t> timesWritten;
    // The tables of the name map's types, made once for every run: by name
    // number, an empty physical name for a name that is no type's.
    std::vector<TypeTable> typeTables;
};

// The statements of a run of table types (in name-map order), as CR LF
// lines, with what they note.
struct RelationChunk {
    std::size_t firstType = 0;
    std::size_t lastType = 0;
    std::size_t firstPair = 0; // its first many-to-many row in RelationContext::pairWritten
    std::string text;
    std::size_t relationships = 0;
    Findings findings;
    std::vector<const std::string*> named; // entries of the table list its statements name
    // The parent of each of its statements whose parent has no objid column.
    std::vector<std::string> parentsWithoutObjid;
};

// Writes runs of table types, keeping between them the physical tables it
// has looked up: one per thread.
class ChunkWriter {
public:
    explicit ChunkWriter(RelationContext& context) : context_(context), dictionary_(context.dictionary) { }
    void write(RelationChunk& chunk);

private:
    // A table a statement names, and whether the table list holds it.
    struct End {
        std::string_view table;
        bool listed;
    };
    using TypeTable = RelationContext::TypeTable;

    void write(const Dictionary::Relation& r);
    void manyToMany(const Dictionary::Relation& r);
    void noteMissing(std::string_view relation, std::string_view inverse,
                     std::initializer_list<std::pair<const char*, End>> ends);
    // Checks a join against the catalogue's columns: the child's join columns
    // (a focus join's pointer, then its type column) and the parent's objid.
    void checkColumns(std::string_view relation, std::string_view child, const TableColumns* childColumns,
                      std::initializer_list<std::string_view> joinColumns, std::string_view parent,
                      const TableColumns* parentColumns);
    const TypeTable& typeTable(Dictionary::Name name);
    void written(Dictionary::Name relName);
    void noteNamed(const std::string& upperCased);
    bool listed(const std::string& wanted) const;

    RelationContext& context_;
    const Dictionary& dictionary_;
    std::unordered_map<Dictionary::Name, TypeTable> typeTables_; // of names that are no type's
    RelationChunk* chunk_ = nullptr;
    StatementWriter* writer_ = nullptr;
    std::size_t pair_ = 0;
    std::string_view current_;
    std::string currentTable_;
    bool currentListed_ = false;
    const TableColumns* currentColumns_ = nullptr;
};
