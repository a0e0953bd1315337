#include "ChangeSummary.h"

#include "PreviousStatements.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <sstream>
#include <utility>

namespace {

void listNames(std::string& out, const std::vector<std::string>& list, const char* what,
               std::optional<std::size_t> namesShown, std::string_view whereAll)
{
    const std::size_t shown = std::min(list.size(), namesShown.value_or(list.size()));
    std::string label = what;
    label.resize(std::max<std::size_t>(label.size(), 9), ' ');
    for (std::size_t i = 0; i < shown; ++i)
        out += "    " + label + list[i] + '\n';
    if (shown < list.size())
        out +=
            "    ... " + std::to_string(list.size() - shown) + " more " + what + " (" + std::string(whereAll) + ")\n";
}

void section(std::string& out, const char* kind, const std::vector<std::string>& added,
             const std::vector<std::string>& removed, std::optional<std::size_t> namesShown, std::string_view whereAll)
{
    out += std::string("  ") + kind + ": " + std::to_string(added.size()) + " added, " +
           std::to_string(removed.size()) + " removed\n";
    listNames(out, added, "added", namesShown, whereAll);
    listNames(out, removed, "removed", namesShown, whereAll);
}

} // namespace

void ImportFileIndex::add(std::uint64_t hash, std::string_view name, bool primaryKey)
{
    statements_.push_back(
        {hash, static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()), primaryKey});
    names_.append(name);
}

bool ImportFileIndexer::line(std::string_view text)
{
    return StatementLines::follow(
        lines_.line(text), [&] { name_.assign(lines_.name(text)); },
        [&] { index_.add(lines_.hash(), name_, lines_.primaryKey()); });
}

std::optional<ImportFileIndex> ImportFileIndexer::finish()
{
    if (!line({}))
        return std::nullopt;
    return std::move(index_);
}

std::optional<ImportFileIndex> indexImportFile(std::istream& in)
{
    ImportFileIndexer indexer;
    const auto read = [&in](char* into, std::size_t size) -> std::ptrdiff_t {
        in.read(into, static_cast<std::streamsize>(size));
        return in.bad() ? -1 : static_cast<std::ptrdiff_t>(in.gcount());
    };
    // Read to its end, wherever that is.
    if (readImportLines(read, std::numeric_limits<std::uint64_t>::max(), {},
                        [&indexer](std::string_view text, std::uint64_t) { return indexer.line(text); }) !=
        LinesRead::Short)
        return std::nullopt;
    return indexer.finish();
}

std::optional<ImportFileIndex> indexImportFile(std::string_view text)
{
    std::istringstream in{std::string(text)};
    return indexImportFile(in);
}

std::vector<std::string>& changeList(StatementChanges& changes, bool primaryKey, bool added)
{
    return primaryKey ? (added ? changes.primaryKeysAdded : changes.primaryKeysRemoved)
                      : (added ? changes.relationshipsAdded : changes.relationshipsRemoved);
}

void sortChanges(StatementChanges& changes)
{
    for (auto* list : {&changes.relationshipsAdded, &changes.relationshipsRemoved, &changes.primaryKeysAdded,
                       &changes.primaryKeysRemoved})
        std::ranges::sort(*list);
}

StatementChanges compareImportFiles(const ImportFileIndex& previous, const ImportFileIndex& next)
{
    // The previous statements by their place in the index, as a run keeps
    // them by their place in the file.
    PreviousStatements before;
    for (std::size_t i = 0; i < previous.statements().size(); ++i)
        before.add(previous.statements()[i].hash, i);
    before.seal();
    StatementChanges changes;
    for (const auto& s : next.statements()) {
        if (!before.match(s.hash))
            changeList(changes, s.primaryKey, true).emplace_back(next.name(s));
    }
    for (const auto& left : before.unmatched()) {
        const auto& s = previous.statements()[left.position];
        auto& list = changeList(changes, s.primaryKey, false);
        list.insert(list.end(), left.copies, std::string(previous.name(s)));
    }
    sortChanges(changes);
    return changes;
}

std::string formatChanges(const StatementChanges& changes, std::optional<std::size_t> namesShown,
                          std::string_view whereAll)
{
    std::string out = "Changes since the previous file:\n";
    section(out, "relationship statements", changes.relationshipsAdded, changes.relationshipsRemoved, namesShown,
            whereAll);
    section(out, "primary-key statements", changes.primaryKeysAdded, changes.primaryKeysRemoved, namesShown, whereAll);
    return out;
}
