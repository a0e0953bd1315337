#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

struct CatalogueColumns;
class Dictionary;
struct Findings;
class OutputSlot;
class ParentForm;

// The listed tables, upper-cased, each with whether a relationship
// statement names it.
using NamedTables = std::unordered_map<std::string, bool>;

// The writing pass: for every table type in name-map order, the statements
// of its relations in relation-query order, with every table qualified as
// alias.owner.table, into the open slot (none: a check of the columns after
// the run, whose statements go nowhere); returns how many. Runs of table
// types are written ahead on other threads, and the slot takes them in
// order. Moves "ProgressBar3" and consults the host's pump for every table
// type and relation row (both only when form is set). Throws RunStopped
// when the host says stop, and passes OutputError on. Notes what the
// statements name that the table list does not hold in `findings`, and
// marks in `namedTables` the entries that a statement names. With the
// catalogue's `columns` (none when they were not read) it notes too the
// joins and parents whose columns the tables do not have.
std::size_t writeRelationStatements(const Dictionary& dictionary, std::string_view strTableList, OutputSlot* slot,
                                    std::string_view alias, std::string_view owner, ParentForm* form,
                                    Findings& findings, NamedTables& namedTables,
                                    const CatalogueColumns* columns = nullptr);
