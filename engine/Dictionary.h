#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

    // A kept text that cannot go into a statement (statementBreak): add()
    // throws this, with the text's column position in its query and why.
    struct UnfitText {
        int column;
        const char* why;
    };

    Text add(std::string_view text, int column = -1);
    std::string_view text(Text t) const noexcept
    {
        if (t.length == 0)
            return {};
        return {blocks_[t.offset >> blockBits].get() + (t.offset & (blockSize - 1)), t.length};
    }

    // One row of adp_sch_rel_info, as the reader gives it.
    struct RelationRow {
        std::int32_t typeId = 0;
        std::int32_t relType = 0;
        std::int32_t specRelId = 0;
        std::int32_t relFlags = 0;
        std::string_view relName;
        std::string_view targetName;
        std::string_view invRelName;
        std::string_view relPhyName;
        std::string_view focusFldname;
    };

    // Room for the rows a count announces, so the tables do not regrow.
    void reserveTableTypes(std::int32_t count);
    void reserveRelations(std::int32_t count);
    void addTableType(std::int32_t typeId, std::string_view name);
    // Keeps only the texts that the relation's statements can use, and one
    // copy of a target name that is also a table type's name.
    void addRelation(const RelationRow& row);

    // Builds the lookups; call once, after the last row.
    void index();

    const std::vector<TableType>& tableTypes() const noexcept { return tableTypes_; }
    // The relations of a table type, in the order the relation query gave them.
    std::span<const std::uint32_t> relationsOf(std::int32_t typeId) const;
    const Relation& relation(std::uint32_t position) const noexcept { return relations_[position]; }
    std::uint32_t relationCount() const noexcept { return static_cast<std::uint32_t>(relations_.size()); }
    // spec_rel_id of the last relation (in query order) named `name`, for a
    // name that a many-to-many relation gives as its inverse.
    std::optional<std::int32_t> lastSpecRelId(std::string_view name) const;

private:
    // Texts live in blocks that never move, so the buffer grows without
    // copying; a text never spans two blocks (a long one gets a block of its
    // own, spanning several block numbers).
    static constexpr std::uint32_t blockBits = 14;
    static constexpr std::uint32_t blockSize = 1u << blockBits;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::uint32_t blockUsed_ = blockSize;

    std::vector<TableType> tableTypes_;
    std::unordered_map<std::string_view, Text> typeNames_;
    std::vector<Relation> relations_;
    std::vector<std::uint32_t> byType_; // positions, stable-sorted by type id
    std::unordered_map<std::string_view, std::optional<std::int32_t>> inverseSpecRelIds_;
};
