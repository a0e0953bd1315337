#include "Dictionary.h"

#include "DictionaryColumns.h"
#include "RelationKind.h"
#include "StatementText.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

Dictionary::Text Dictionary::add(std::string_view text, int column)
{
    if (text.empty())
        return {};
    if (const char* why = statementBreak(text))
        throw UnfitText{column, why};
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

void Dictionary::reserveTableTypes(std::int32_t count)
{
    tableTypes_.reserve(static_cast<std::size_t>(std::max(count, 0)));
}

void Dictionary::reserveRelations(std::int32_t count)
{
    relations_.reserve(static_cast<std::size_t>(std::max(count, 0)));
}

void Dictionary::addTableType(std::int32_t typeId, std::string_view name)
{
    const Text stored = add(name, NameMapColumn::type_name);
    tableTypes_.push_back({typeId, stored});
    typeNames_.try_emplace(text(stored), stored);
}

void Dictionary::addRelation(const RelationRow& row)
{
    const std::int32_t kind = row.relType;
    Relation r{row.typeId, kind, row.specRelId, row.relFlags, add(row.relName, RelationColumn::rel_name), {}, {},
               {},         {}};
    if (kind == relationToChild || kind == relationToParent || kind == relationManyToMany) {
        const auto known = typeNames_.find(row.targetName);
        r.targetName = known != typeNames_.end() ? known->second : add(row.targetName, RelationColumn::target_name);
    }
    if (kind == relationToChild || kind == relationManyToMany)
        r.invRelName = add(row.invRelName, RelationColumn::inv_rel_name);
    if ((kind == relationToChild || kind == relationToParent) && (row.relFlags & focusRelationBit) != 0) {
        r.relPhyName = add(row.relPhyName, RelationColumn::rel_phy_name);
        r.focusFldname = add(row.focusFldname, RelationColumn::focus_fldname);
    }
    relations_.push_back(r);
}

void Dictionary::index()
{
    byType_.resize(relations_.size());
    std::iota(byType_.begin(), byType_.end(), 0u);
    // The relation query sorts by type id already; sort only if a database did not.
    const auto typeOf = [this](std::uint32_t p) { return relations_[p].typeId; };
    if (!std::ranges::is_sorted(byType_, {}, typeOf))
        std::ranges::stable_sort(byType_, {}, typeOf);

    typeNames_ = {};
    // The names many-to-many relations give as their inverse, then the
    // spec_rel_id of the last relation (in query order) of each.
    inverseSpecRelIds_.clear();
    for (const Relation& r : relations_)
        if (r.relType == relationManyToMany)
            inverseSpecRelIds_.try_emplace(text(r.invRelName));
    if (!inverseSpecRelIds_.empty())
        for (const Relation& r : relations_)
            if (const auto wanted = inverseSpecRelIds_.find(text(r.relName)); wanted != inverseSpecRelIds_.end())
                wanted->second = r.specRelId;
}

std::span<const std::uint32_t> Dictionary::relationsOf(std::int32_t typeId) const
{
    const auto range =
        std::ranges::equal_range(byType_, typeId, {}, [this](std::uint32_t p) { return relations_[p].typeId; });
    return {range.begin(), range.end()};
}

std::optional<std::int32_t> Dictionary::lastSpecRelId(std::string_view name) const
{
    const auto known = inverseSpecRelIds_.find(name);
    return known != inverseSpecRelIds_.end() ? known->second : std::nullopt;
}
