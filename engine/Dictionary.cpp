#include "Dictionary.h"

#include "DictionaryColumns.h"
#include "RelationKind.h"
#include "StatementText.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <numeric>
#include <ranges>
#include <stdexcept>

namespace {

std::uint32_t hashOf(std::string_view text) noexcept
{
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
}

} // namespace

Dictionary::Dictionary() : texts_(1), slots_(1024) { }

Dictionary::Text Dictionary::store(std::string_view text)
{
    if (blocks_.empty() || text.size() > blockSize - blockUsed_) {
        const std::size_t span = std::max<std::size_t>(1, (text.size() + blockSize - 1) / blockSize);
        if (blocks_.size() + span > (std::size_t{1} << (32 - blockBits)))
            throw std::length_error("The schema dictionary is too large");
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(span * blockSize));
        blocks_.resize(blocks_.size() + span - 1);
        blockUsed_ = span > 1 ? blockSize : 0;
        const auto first = static_cast<std::uint32_t>(blocks_.size() - span);
        std::copy(text.begin(), text.end(), blocks_[first].get());
        if (span == 1)
            blockUsed_ = static_cast<std::uint32_t>(text.size());
        return {first << blockBits, static_cast<std::uint32_t>(text.size())};
    }
    const auto block = static_cast<std::uint32_t>(blocks_.size() - 1);
    const Text t{(block << blockBits) | blockUsed_, static_cast<std::uint32_t>(text.size())};
    std::copy(text.begin(), text.end(), blocks_[block].get() + blockUsed_);
    blockUsed_ += static_cast<std::uint32_t>(text.size());
    return t;
}

Dictionary::Name Dictionary::add(std::string_view text, int column)
{
    if (text.empty())
        return noText;
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t hash = hashOf(text);
    std::size_t i = hash & mask;
    for (; slots_[i].name != noText; i = (i + 1) & mask)
        if (slots_[i].hash == hash && this->text(slots_[i].name) == text)
            return slots_[i].name;
    if (const char* why = statementBreak(text))
        throw UnfitText{column, why};
    if (texts_.size() >= UINT32_MAX)
        throw std::length_error("The schema dictionary is too large");
    const auto name = static_cast<Name>(texts_.size());
    texts_.push_back(store(text));
    slots_[i] = {name, hash};
    if (2 * texts_.size() > slots_.size())
        rehash(2 * slots_.size());
    return name;
}

void Dictionary::expect(std::string_view text) const noexcept
{
    if (!slots_.empty())
        __builtin_prefetch(&slots_[hashOf(text) & (slots_.size() - 1)]);
}

void Dictionary::rehash(std::size_t slots)
{
    std::vector<Slot> old(slots);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.name == noText)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].name != noText)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void Dictionary::reserveTableTypes(std::int32_t count)
{
    tableTypes_.reserve(static_cast<std::size_t>(std::max(count, 0)));
}

void Dictionary::reserveRelations(std::int32_t count)
{
    const auto rows = static_cast<std::size_t>(std::max(count, 0));
    relations_.reserve(rows);
    // Most rows bring a name of their own.
    const std::size_t names = texts_.size() + rows;
    if (2 * names > slots_.size())
        rehash(std::bit_ceil(2 * names));
    texts_.reserve(names);
}

void Dictionary::addTableType(std::int32_t typeId, std::string_view name)
{
    tableTypes_.push_back({typeId, add(name, NameMapColumn::type_name)});
}

void Dictionary::addRelation(const RelationRow& row)
{
    const std::int32_t kind = row.relType;
    Relation r{row.typeId, kind, row.specRelId, add(row.relName, RelationColumn::rel_name), noText, noText, 0};
    if (kind == relationToChild || kind == relationToParent || kind == relationManyToMany)
        r.targetName = add(row.targetName, RelationColumn::target_name);
    if (kind == relationToChild || kind == relationManyToMany)
        r.invRelName = add(row.invRelName, RelationColumn::inv_rel_name);
    if ((kind == relationToChild || kind == relationToParent) && (row.relFlags & focusRelationBit) != 0) {
        focusColumns_.push_back(
            {add(row.relPhyName, RelationColumn::rel_phy_name), add(row.focusFldname, RelationColumn::focus_fldname)});
        r.focus = static_cast<std::uint32_t>(focusColumns_.size());
    }
    if (r.relName >= lastSpecRelIds_.size()) {
        const std::size_t size = std::max<std::size_t>(texts_.capacity(), r.relName + std::size_t{1});
        lastSpecRelIds_.resize(size);
        named_.resize(size);
    }
    lastSpecRelIds_[r.relName] = r.specRelId;
    named_[r.relName] = true;
    relations_.push_back(r);
}

void Dictionary::index()
{
    slots_ = {};
    // The relation query sorts by type id already; sort only if a database did not.
    if (!std::ranges::is_sorted(relations_, {}, &Relation::typeId)) {
        byType_.resize(relations_.size());
        std::iota(byType_.begin(), byType_.end(), 0u);
        std::ranges::stable_sort(byType_, {}, [this](std::uint32_t p) { return relations_[p].typeId; });
    }
}

Dictionary::Places Dictionary::relationsOf(std::int32_t typeId) const
{
    const auto places = std::views::iota(std::uint32_t{0}, relationCount());
    const auto range = std::ranges::equal_range(
        places, typeId, {}, [this](std::uint32_t place) { return relationInTypeOrder(place).typeId; });
    return {*range.begin(), *range.begin() + static_cast<std::uint32_t>(range.size())};
}

std::optional<std::int32_t> Dictionary::lastSpecRelId(Name name) const
{
    if (name < named_.size() && named_[name])
        return lastSpecRelIds_[name];
    return std::nullopt;
}
