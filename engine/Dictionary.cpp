#include "Dictionary.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

Dictionary::Text Dictionary::add(std::string_view text)
{
    if (texts_.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("schema dictionary too large");
    const Text t{static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size())};
    texts_.append(text);
    return t;
}

void Dictionary::index()
{
    texts_.shrink_to_fit();
    relations_.shrink_to_fit();
    byType_.resize(relations_.size());
    std::iota(byType_.begin(), byType_.end(), 0u);
    // The relation query sorts by type id already; sort only if a database did not.
    const auto typeOf = [this](std::uint32_t p) { return relations_[p].typeId; };
    if (!std::ranges::is_sorted(byType_, {}, typeOf))
        std::ranges::stable_sort(byType_, {}, typeOf);

    byName_.clear();
    const bool anyManyToMany = std::ranges::any_of(relations_, [](const Relation& r) { return r.relType == 5; });
    if (anyManyToMany) {
        byName_.resize(relations_.size());
        std::iota(byName_.begin(), byName_.end(), 0u);
        std::ranges::stable_sort(byName_, {}, [this](std::uint32_t p) { return text(relations_[p].relName); });
    }
}

std::span<const std::uint32_t> Dictionary::relationsOf(std::int32_t typeId) const
{
    const auto range = std::ranges::equal_range(byType_, typeId, {},
                                                [this](std::uint32_t p) { return relations_[p].typeId; });
    return {range.begin(), range.end()};
}

std::optional<std::int32_t> Dictionary::lastSpecRelId(std::string_view name) const
{
    const auto nameOf = [this](std::uint32_t p) { return text(relations_[p].relName); };
    const auto last = std::ranges::upper_bound(byName_, name, {}, nameOf);
    if (last == byName_.begin() || nameOf(*(last - 1)) != name)
        return std::nullopt;
    return relations_[*(last - 1)].specRelId;
}
