#pragma once

#include "Findings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The findings for standard output: a heading per kind that has rows, with
// its count and up to `rowsShown` rows (all of them when nothing), then the
// kinds of information (the primary keys that no relationship statement
// names, the join columns of another type than their parent's objid); after
// the rows left out it says where all are listed.
std::string formatFindings(const Findings& findings, std::optional<std::size_t> rowsShown,
                           std::string_view whereAll = "--all lists all");

// The line an ordinary run ends with when there are findings.
std::string findingsLine(std::size_t count);
