/*
 * Turns a lock's record into text and back. Reading is strict about order: signature, name line,
 * then two decimal numbers parted by one space; a record that breaks off earlier gives nothing.
 */
#include "LockRecord.h"

#include "OutputSlot.h"

#include <charconv>

namespace LockRecord {

namespace {

constexpr std::string_view signature = "relvanta output lock\n";

} // namespace

bool isLock(std::string_view held)
{
    return held.empty() || held.starts_with(signature);
}

std::optional<Temporary> recorded(std::string_view held, const std::string& fileName)
{
    if (!held.starts_with(signature))
        return std::nullopt;
    held.remove_prefix(signature.size());
    const std::size_t nameEnd = held.find('\n');
    if (nameEnd == std::string_view::npos)
        return std::nullopt;
    Temporary temporary{std::string(held.substr(0, nameEnd))};
    // The name must be one a temporary of this very output can have, since a takeover removes the
    // file recorded.
    if (!OutputSlot::isTemporaryName(temporary.name, fileName))
        return std::nullopt;
    const char* const end = held.data() + held.size();
    // For "12 34" this stops at the space, which must be there; an empty rest is an error.
    const auto [afterFirst, firstError] = std::from_chars(held.data() + nameEnd + 1, end, temporary.first);
    if (firstError != std::errc() || afterFirst == end || *afterFirst != ' ')
        return std::nullopt;
    if (std::from_chars(afterFirst + 1, end, temporary.second).ec != std::errc())
        return std::nullopt;
    return temporary;
}

std::string text(const std::optional<Temporary>& temporary)
{
    std::string record(signature);
    if (temporary)
        record +=
            temporary->name + '\n' + std::to_string(temporary->first) + ' ' + std::to_string(temporary->second) + '\n';
    return record;
}

} // namespace LockRecord
