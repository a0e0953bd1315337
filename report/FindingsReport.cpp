#include "FindingsReport.h"

#include <algorithm>

namespace {

void listKind(std::string& out, const Findings::Kind& kind, std::optional<std::size_t> rowsShown, const char* note,
              std::string_view whereAll)
{
    if (kind.rows.empty())
        return;
    out += "  " + std::string(kind.heading) + ": " + std::to_string(kind.rows.size()) + note + "\n";
    const std::size_t shown = std::min(kind.rows.size(), rowsShown.value_or(kind.rows.size()));
    for (std::size_t i = 0; i < shown; ++i)
        out += "    " + kind.rows[i] + "\n";
    if (shown < kind.rows.size())
        out += "    ... " + std::to_string(kind.rows.size() - shown) + " more (" + std::string(whereAll) + ")\n";
}

} // namespace

std::string formatFindings(const Findings& findings, std::optional<std::size_t> rowsShown, std::string_view whereAll)
{
    const std::size_t count = findings.count();
    std::string out = count == 0 ? std::string("No findings in the dictionary.\n")
                                 : "Findings in the dictionary: " + std::to_string(count) + "\n";
    for (const Findings::Kind* kind : findings.kinds())
        listKind(out, *kind, rowsShown, kind->information ? " (information, not a finding)" : "", whereAll);
    return out;
}

std::string findingsLine(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " finding" : " findings") +
           " in the dictionary: relvanta-extract --check lists them";
}
