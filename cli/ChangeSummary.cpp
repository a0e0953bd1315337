/*
 * Compares two import files by their statements and words the result for the user. parseImportFile
 * splits each text into whole statements of two kinds, compareImportFiles takes the differences in
 * both directions and reduces them to names, and formatChanges prints counts and names. Because
 * whole statements are compared, a changed one appears under the same name as both added and
 * removed.
 */
#include "ChangeSummary.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::string_view relPrefix = "CREATE REL ";
constexpr std::string_view pkPrefix = "CREATE PK ";

// Takes copies, since set_difference needs sorted ranges and the callers' lists stay in file
// order. Duplicates are counted: a statement twice in `a` and once in `b` is returned once.
std::vector<std::string> difference(std::vector<std::string> a, std::vector<std::string> b)
{
    std::ranges::sort(a);
    std::ranges::sort(b);
    std::vector<std::string> only;
    std::ranges::set_difference(a, b, std::back_inserter(only));
    return only;
}

// The name of a statement: the rest of its first line after the keyword.
std::vector<std::string> names(const std::vector<std::string>& statements, std::string_view prefix)
{
    std::vector<std::string> result;
    // Each statement must begin with `prefix`. For "CREATE REL a\nCHI b" the prefix has 11
    // characters and the line break is at 12, which leaves "a"; without a line break the count
    // stays huge and substr stops at the end.
    for (const auto& statement : statements)
        result.push_back(statement.substr(prefix.size(), statement.find('\n') - prefix.size()));
    return result;
}

void listNames(std::string& out, const std::vector<std::string>& list, const char* what,
               std::optional<std::size_t> namesShown)
{
    // No limit shows the whole list. With 12 names and a limit of 5, five are listed and the last
    // line reports 7 more.
    const std::size_t shown = std::min(list.size(), namesShown.value_or(list.size()));
    std::string label = what;
    label.resize(std::max<std::size_t>(label.size(), 9), ' ');
    for (std::size_t i = 0; i < shown; ++i)
        out += "    " + label + list[i] + '\n';
    if (shown < list.size())
        out += "    ... " + std::to_string(list.size() - shown) + " more " + what + " (--changes lists all)\n";
}

void section(std::string& out, const char* kind, const std::vector<std::string>& added,
             const std::vector<std::string>& removed, std::optional<std::size_t> namesShown)
{
    out += std::string("  ") + kind + ": " + std::to_string(added.size()) + " added, " +
           std::to_string(removed.size()) + " removed\n";
    listNames(out, added, "added", namesShown);
    listNames(out, removed, "removed", namesShown);
}

} // namespace

std::optional<ImportFileStatements> parseImportFile(std::string_view text)
{
    ImportFileStatements statements;
    std::string current;
    // Files the gathered statement by its keyword and returns false for an unknown one. With
    // nothing gathered it succeeds, so repeated empty lines do no harm.
    const auto endStatement = [&]() -> bool {
        if (current.empty())
            return true;
        if (current.starts_with(relPrefix))
            statements.relationships.push_back(current);
        else if (current.starts_with(pkPrefix))
            statements.primaryKeys.push_back(current);
        else
            return false;
        current.clear();
        return true;
    };

    while (!text.empty()) {
        const auto end = text.find("\r\n");
        const std::string_view line = text.substr(0, end);
        // A last line without CR LF gives npos: the line is then all that remains, and the loop
        // ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
        // The length 3 is needed because the NUL would otherwise end the set. A CR or LF left
        // inside a line means a line ending other than CR LF.
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            return std::nullopt;
        if (line.empty()) {
            if (!endStatement())
                return std::nullopt;
            continue;
        }
        if (!current.empty())
            current += '\n';
        current += line;
    }
    // The last statement may lack its closing empty line, so it is filed here.
    if (!endStatement())
        return std::nullopt;
    return statements;
}

StatementChanges compareImportFiles(const ImportFileStatements& previous, const ImportFileStatements& next)
{
    // The order must match the fields of StatementChanges: added is next without previous, removed
    // the reverse.
    return {
        names(difference(next.relationships, previous.relationships), relPrefix),
        names(difference(previous.relationships, next.relationships), relPrefix),
        names(difference(next.primaryKeys, previous.primaryKeys), pkPrefix),
        names(difference(previous.primaryKeys, next.primaryKeys), pkPrefix),
    };
}

std::string formatChanges(const StatementChanges& changes, std::optional<std::size_t> namesShown)
{
    std::string out = "Changes since the previous file:\n";
    section(out, "relationship statements", changes.relationshipsAdded, changes.relationshipsRemoved, namesShown);
    section(out, "primary-key statements", changes.primaryKeysAdded, changes.primaryKeysRemoved, namesShown);
    return out;
}
