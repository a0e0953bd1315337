#include "PreviousStatements.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::uint64_t maxPosition = (std::uint64_t{1} << 40) - 1;
constexpr std::uint64_t maxCopies = (std::uint64_t{1} << 24) - 1;
constexpr std::size_t minSlots = 1024;

} // namespace

std::size_t PreviousStatements::slotOf(std::uint64_t hash) const noexcept
{
    // The hash's high bits, spread once more and scaled to the table's size.
    return static_cast<std::size_t>((((hash * 0x9e3779b97f4a7c15ull) >> 32) * table_.size()) >> 32);
}

void PreviousStatements::rebuild(std::size_t slots)
{
    if (slots > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("the previous file holds too many statements");
    // The old table goes first (the entries are all it is made from), and
    // the new one has no room beyond its slots.
    table_ = {};
    table_.assign(slots, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::size_t slot = slotOf(entries_[i].hash);
        while (table_[slot] != 0)
            slot = slot + 1 == slots ? 0 : slot + 1;
        table_[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

void PreviousStatements::add(std::uint64_t hash, std::uint64_t position)
{
    // At most 7 slots in 10 taken: a probe ends within a few.
    if ((entries_.size() + 1) * 10 > table_.size() * 7)
        rebuild(std::max<std::size_t>(minSlots, table_.size() * 2));
    std::size_t slot = slotOf(hash);
    for (; table_[slot] != 0; slot = slot + 1 == table_.size() ? 0 : slot + 1) {
        Entry& entry = entries_[table_[slot] - 1];
        if (entry.hash == hash) {
            if (entry.left() == maxCopies)
                throw std::length_error("the previous file holds one statement too many times");
            ++entry.placeAndLeft;
            return;
        }
    }
    if (position > maxPosition)
        throw std::length_error("the previous file is too large");
    entries_.push_back({hash, position << 24 | 1});
    table_[slot] = static_cast<std::uint32_t>(entries_.size());
}

void PreviousStatements::seal()
{
    rebuild(std::max<std::size_t>(minSlots, entries_.size() * 10 / 7 + 1));
}

bool PreviousStatements::match(std::uint64_t hash) noexcept
{
    if (next_ < entries_.size() && entries_[next_].hash == hash && entries_[next_].left() > 0) {
        --entries_[next_++].placeAndLeft;
        return true;
    }
    if (table_.empty())
        return false;
    for (std::size_t slot = slotOf(hash); table_[slot] != 0; slot = slot + 1 == table_.size() ? 0 : slot + 1) {
        const std::size_t index = table_[slot] - 1;
        Entry& entry = entries_[index];
        if (entry.hash == hash) {
            if (entry.left() == 0)
                return false;
            --entry.placeAndLeft;
            next_ = index + 1;
            return true;
        }
    }
    return false;
}

std::vector<PreviousStatements::Unmatched> PreviousStatements::unmatched() const
{
    std::vector<Unmatched> left;
    for (const Entry& entry : entries_) {
        if (entry.left() > 0)
            left.push_back({entry.hash, entry.position(), entry.left()});
    }
    return left;
}
