#include "PreviousStatements.h"

#include <limits>
#include <stdexcept>

namespace {

constexpr std::uint64_t maxPosition = (std::uint64_t{1} << 40) - 1;
constexpr std::uint64_t maxCopies = (std::uint64_t{1} << 24) - 1;

} // namespace

std::size_t PreviousStatements::slotOf(std::uint64_t hash) const noexcept
{
    // The hash's high bits, spread once more: the table's size is a power of two.
    return static_cast<std::size_t>((hash * 0x9e3779b97f4a7c15ull) >> shift_);
}

void PreviousStatements::grow()
{
    const std::size_t size = table_.empty() ? 1024 : table_.size() * 2;
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("the previous file holds too many statements");
    table_.assign(size, 0);
    shift_ = 64;
    for (std::size_t s = size; s > 1; s >>= 1)
        --shift_;
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::size_t slot = slotOf(entries_[i].hash);
        while (table_[slot] != 0)
            slot = (slot + 1) & mask;
        table_[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

void PreviousStatements::add(std::uint64_t hash, std::uint64_t position)
{
    // At most half the slots taken: a probe ends within a few.
    if ((entries_.size() + 1) * 2 > table_.size())
        grow();
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = slotOf(hash);
    for (; table_[slot] != 0; slot = (slot + 1) & mask) {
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

bool PreviousStatements::match(std::uint64_t hash) noexcept
{
    if (next_ < entries_.size() && entries_[next_].hash == hash && entries_[next_].left() > 0) {
        --entries_[next_++].placeAndLeft;
        return true;
    }
    if (table_.empty())
        return false;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t slot = slotOf(hash); table_[slot] != 0; slot = (slot + 1) & mask) {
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
