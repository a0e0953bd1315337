#pragma once

#include <cstdint>
#include <deque>
#include <vector>

// The statements of the file a run replaces, in little memory: for each
// distinct statement its hash, where its first copy begins and how many of
// its copies no statement of the new file has matched yet (16 bytes, and a
// hash table of 4-byte slots, 7 in 10 of them taken). Names are not kept:
// the few that the summary needs are read back from their positions.
class PreviousStatements {
public:
    // The next statement of the file, its first line beginning at
    // `position`. Throws std::length_error past what an entry holds.
    void add(std::uint64_t hash, std::uint64_t position);
    // After the last statement: the table made no larger than it needs.
    void seal();

    // Matches one copy of a statement of the new file; false when no copy is
    // left, so that a statement written twice counts twice. A file written
    // from the same dictionary comes in the same order: the statement after
    // the last one matched is tried before the table.
    bool match(std::uint64_t hash) noexcept;

    struct Unmatched {
        std::uint64_t hash;
        std::uint64_t position;
        std::uint32_t copies;
    };
    // The statements with copies left unmatched, in the order of the file.
    std::vector<Unmatched> unmatched() const;

private:
    // Where the first copy begins (40 bits) and the copies left (24 bits).
    struct Entry {
        std::uint64_t hash;
        std::uint64_t placeAndLeft;
        std::uint64_t position() const noexcept { return placeAndLeft >> 24; }
        std::uint32_t left() const noexcept { return static_cast<std::uint32_t>(placeAndLeft & 0xffffff); }
    };
    std::size_t slotOf(std::uint64_t hash) const noexcept;
    void rebuild(std::size_t slots);

    std::deque<Entry> entries_;        // in the order of the file, in blocks: it grows without moving
    std::vector<std::uint32_t> table_; // an entry's index + 1 per slot, 0 when free
    std::size_t next_ = 0;             // the entry after the last one matched
};
