#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

class Dictionary;
struct Findings;
class ParentForm;
class StatementWriter;

// The writing pass: for every table type in name-map order, the statements
// of its relations in relation-query order. Moves "ProgressBar3" and
// consults the host's pump for every relation row it examines (both
// only when form is set). Throws RunStopped when the host says stop, and
// passes OutputError on. Notes what the statements name that the table list
// does not hold in `findings`, and marks in `namedTables` the entries that a
// statement names.
//
// The listed tables, upper-cased, each with whether a relationship
// statement names it.
using NamedTables = std::unordered_map<std::string, bool>;
void writeRelationStatements(const Dictionary& dictionary, std::string_view strTableList, StatementWriter& writer,
                             ParentForm* form, Findings& findings, NamedTables& namedTables);
