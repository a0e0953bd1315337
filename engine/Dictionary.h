#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The schema dictionary held in memory for the writing pass: every row of
// adp_tbl_name_map and adp_sch_rel_info, read once, with their texts packed
// into one buffer.
class Dictionary {
public:
    struct Text {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct TableType {
        std::int32_t typeId;
        Text name;
    };
    struct Relation {
        std::int32_t typeId;
        std::int32_t relType;
        std::int32_t specRelId;
        std::int32_t relFlags;
        Text relName;
        Text targetName;
        Text invRelName;
        Text relPhyName;
        Text focusFldname;
    };

    Text add(std::string_view text);
    std::string_view text(Text t) const noexcept { return std::string_view(texts_).substr(t.offset, t.length); }

    void addTableType(const TableType& type) { tableTypes_.push_back(type); }
    void addRelation(const Relation& relation) { relations_.push_back(relation); }

    // Builds the lookups; call once, after the last row.
    void index();

    const std::vector<TableType>& tableTypes() const noexcept { return tableTypes_; }
    // The relations of a table type, in the order the relation query gave them.
    std::span<const std::uint32_t> relationsOf(std::int32_t typeId) const;
    const Relation& relation(std::uint32_t position) const noexcept { return relations_[position]; }
    // spec_rel_id of the last relation (in query order) named `name`.
    std::optional<std::int32_t> lastSpecRelId(std::string_view name) const;

private:
    std::string texts_;
    std::vector<TableType> tableTypes_;
    std::vector<Relation> relations_;
    std::vector<std::uint32_t> byType_; // positions, stable-sorted by type id
    std::vector<std::uint32_t> byName_; // positions, stable-sorted by relation name
};
