#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The schema dictionary held in memory for the writing pass: every row of
// adp_tbl_name_map and adp_sch_rel_info, read once. Each distinct text is
// kept once and known by its number, so that the pass compares, counts and
// marks names by number instead of by text.
class Dictionary {
public:
    // A text's number: equal texts have the same one; 0 is the empty text.
    using Name = std::uint32_t;
    static constexpr Name noText = 0;

    struct TableType {
        std::int32_t typeId;
        Name name;
    };
    struct Relation {
        std::int32_t typeId;
        std::int32_t relType;
        std::int32_t specRelId;
        Name relName;
        Name targetName;
        Name invRelName;
        // 1 + the position of its pointer and type columns in focusColumns(),
        // for a focus relation (rel_flags' focus bit); 0 for any other.
        std::uint32_t focus;
    };
    struct FocusColumns {
        Name relPhyName;
        Name focusFldname;
    };

    // A kept text that cannot go into a statement (statementBreak): add()
    // throws this, with the text's column position in its query and why.
    struct UnfitText {
        int column;
        const char* why;
    };

    Dictionary();
    Name add(std::string_view text, int column = -1);
    // Fetches the place where add() will look for the text into the cache,
    // for a text it will be given a little later.
    void expect(std::string_view text) const noexcept;
    std::string_view text(Name name) const noexcept
    {
        const Text t = texts_[name];
        return {blocks_[t.offset >> blockBits].get() + (t.offset & (blockSize - 1)), t.length};
    }
    // Every number a text has is below this.
    std::size_t nameCount() const noexcept { return texts_.size(); }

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
    // Keeps only the texts that the relation's statements can use.
    void addRelation(const RelationRow& row);

    // Builds the lookups and lets go of what only the reading needs; call
    // once, after the last row.
    void index();

    const std::vector<TableType>& tableTypes() const noexcept { return tableTypes_; }
    // The relations of a table type, as places in type order (in the order
    // the relation query gave them within a type), for relationInTypeOrder.
    struct Places {
        std::uint32_t first;
        std::uint32_t last;
    };
    Places relationsOf(std::int32_t typeId) const;
    const Relation& relationInTypeOrder(std::uint32_t place) const noexcept
    {
        return relations_[byType_.empty() ? place : byType_[place]];
    }
    // In query order.
    const Relation& relation(std::uint32_t position) const noexcept { return relations_[position]; }
    std::uint32_t relationCount() const noexcept { return static_cast<std::uint32_t>(relations_.size()); }
    const FocusColumns& focusColumns(const Relation& r) const noexcept { return focusColumns_[r.focus - 1]; }
    // spec_rel_id of the last relation (in query order) named `name`.
    std::optional<std::int32_t> lastSpecRelId(Name name) const;

private:
    struct Text {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    Text store(std::string_view text);
    void rehash(std::size_t slots);

    // Texts live in blocks that never move, so the buffer grows without
    // copying; a text never spans two blocks (a long one gets a block of its
    // own, spanning several block numbers).
    static constexpr std::uint32_t blockBits = 14;
    static constexpr std::uint32_t blockSize = 1u << blockBits;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::uint32_t blockUsed_ = blockSize;
    std::vector<Text> texts_; // by number
    // Open addressing over the texts' hashes: a text's number, 0 where none
    // is (the empty text is never looked up), and its hash, kept in the slot
    // while the dictionary is read: a probe compares hashes before texts
    // without reaching further, and a growing table is rebuilt without
    // hashing again.
    struct Slot {
        Name name = noText;
        std::uint32_t hash = 0;
    };
    std::vector<Slot> slots_;

    std::vector<TableType> tableTypes_;
    std::vector<Relation> relations_;
    std::vector<FocusColumns> focusColumns_;
    std::vector<std::uint32_t> byType_; // positions stable-sorted by type id; none when the query sorted them
    // By number: spec_rel_id of the last relation of that name, and whether one is.
    std::vector<std::int32_t> lastSpecRelIds_;
    std::vector<bool> named_;
};
