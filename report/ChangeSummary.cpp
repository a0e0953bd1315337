#include "ChangeSummary.h"

#include <algorithm>
#include <array>
#include <compare>
#include <functional>
#include <istream>
#include <sstream>
#include <utility>

namespace {

constexpr std::string_view relPrefix = "CREATE REL ";
constexpr std::string_view pkPrefix = "CREATE PK ";

// A statement's hash: its lines' hashes, in order.
constexpr std::uint64_t hashBasis = 14695981039346656037ull;

std::uint64_t hashLine(std::uint64_t hash, std::string_view text) noexcept
{
    return (hash ^ std::hash<std::string_view>{}(text)) * 1099511628211ull;
}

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
    if (!valid_)
        return false;
    // One pass: find_first_of would search the set once for every character.
    if (std::ranges::any_of(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; }))
        return valid_ = false;
    if (text.empty()) {
        if (inStatement_)
            index_.add(hash_, name_, primaryKey_);
        inStatement_ = false;
        return true;
    }
    if (!inStatement_) {
        primaryKey_ = text.starts_with(pkPrefix);
        if (!primaryKey_ && !text.starts_with(relPrefix))
            return valid_ = false;
        name_.assign(text.substr((primaryKey_ ? pkPrefix : relPrefix).size()));
        hash_ = hashBasis;
        inStatement_ = true;
    }
    hash_ = hashLine(hash_, text);
    return true;
}

std::optional<ImportFileIndex> ImportFileIndexer::finish()
{
    if (!valid_)
        return std::nullopt;
    line({});
    return std::move(index_);
}

std::optional<ImportFileIndex> indexImportFile(std::istream& in)
{
    ImportFileIndexer indexer;
    std::string buffer;
    std::vector<char> block(1 << 20);
    for (;;) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0)
            break;
        buffer.append(block.data(), got);
        std::string_view rest = buffer;
        // Every line but a cut last one ends with CR LF.
        for (auto end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
            if (end == 0 || rest[end - 1] != '\r' || !indexer.line(rest.substr(0, end - 1)))
                return std::nullopt;
            rest.remove_prefix(end + 1);
        }
        buffer.erase(0, buffer.size() - rest.size());
    }
    if (in.bad())
        return std::nullopt;
    if (!buffer.empty()) {
        if (buffer.back() == '\r')
            buffer.pop_back();
        if (!indexer.line(buffer))
            return std::nullopt;
    }
    return indexer.finish();
}

std::optional<ImportFileIndex> indexImportFile(std::string_view text)
{
    std::istringstream in{std::string(text)};
    return indexImportFile(in);
}

StatementChanges compareImportFiles(const ImportFileIndex& previous, const ImportFileIndex& next)
{
    // Sorted keys side by side in memory: the kind first, then the hash.
    struct Key {
        std::uint64_t kindAndHash[2];
        std::uint32_t position;
        auto operator<=>(const Key& other) const
        {
            return std::to_array(kindAndHash) <=> std::to_array(other.kindAndHash);
        }
        bool operator==(const Key& other) const { return (*this <=> other) == 0; }
    };
    const auto sorted = [](const ImportFileIndex& index) {
        std::vector<Key> keys;
        keys.reserve(index.statements().size());
        for (std::uint32_t i = 0; i < index.statements().size(); ++i) {
            const auto& s = index.statements()[i];
            keys.push_back({{s.primaryKey ? 1u : 0u, s.hash}, i});
        }
        std::ranges::sort(keys);
        return keys;
    };
    const auto before = sorted(previous);
    const auto after = sorted(next);

    StatementChanges changes;
    const auto note = [&](const ImportFileIndex& index, const Key& key, bool added) {
        const auto& s = index.statements()[key.position];
        auto& list = s.primaryKey ? (added ? changes.primaryKeysAdded : changes.primaryKeysRemoved)
                                  : (added ? changes.relationshipsAdded : changes.relationshipsRemoved);
        list.emplace_back(index.name(s));
    };
    std::size_t b = 0;
    std::size_t a = 0;
    while (b < before.size() || a < after.size()) {
        if (a == after.size() || (b < before.size() && before[b] < after[a]))
            note(previous, before[b++], false);
        else if (b == before.size() || after[a] < before[b])
            note(next, after[a++], true);
        else
            ++a, ++b;
    }
    for (auto* list : {&changes.relationshipsAdded, &changes.relationshipsRemoved, &changes.primaryKeysAdded,
                       &changes.primaryKeysRemoved})
        std::ranges::sort(*list);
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
