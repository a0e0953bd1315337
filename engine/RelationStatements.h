#pragma once

#include <string_view>

class Dictionary;
class ParentForm;
class StatementWriter;

// The writing pass: for every table type in name-map order, the statements
// of its relations in relation-query order. Moves "ProgressBar3" and
// consults the host's pump for every relation row it examines (both
// only when form is set). Throws RunStopped when the host says stop, and
// passes OutputError on.
void writeRelationStatements(const Dictionary& dictionary, std::string_view strTableList,
                             StatementWriter& writer, ParentForm* form);
