/*
 * Turns column values, each either Null or the driver's text, into numbers and text, and reports
 * what does not fit as a DatabaseError. Both toInt32 forms end in the one that takes a view, which
 * tries the text as an integer first and as a floating-point number only when that fails.
 */
#include "ValueConversion.h"

#include "DatabaseError.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

[[noreturn]] void invalidUseOfNull()
{
    throw DatabaseError("22002", 0, "Invalid use of Null");
}

} // namespace

std::int32_t toInt32(const Value& value)
{
    if (!value)
        invalidUseOfNull();
    return toInt32(std::optional<std::string_view>(*value));
}

std::int32_t toInt32(std::optional<std::string_view> value)
{
    if (!value)
        invalidUseOfNull();
    const std::string_view text = trimmed(*value);
    std::string_view digits = text;
    // std::from_chars takes a leading minus but no plus, so the plus is dropped first.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    std::int64_t whole = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
    // The integer counts only if it used up the text: "12.5" stops at the dot and goes on to the
    // floating-point attempt, as does a number too long for 64 bits.
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
        if (whole < std::numeric_limits<std::int32_t>::min() || whole > std::numeric_limits<std::int32_t>::max())
            throw DatabaseError("22003", 0, "Overflow: " + std::string(text));
        return static_cast<std::int32_t>(whole);
    }
    double real = 0;
    const auto [endReal, ecReal] = std::from_chars(digits.data(), digits.data() + digits.size(), real);
    if (ecReal != std::errc() || endReal != digits.data() + digits.size() || digits.empty())
        throw DatabaseError("22018", 0, "Type mismatch: " + std::string(text));
    // In the default rounding mode "2.5" gives 2 and "3.5" gives 4.
    const double rounded = std::nearbyint(real);
    // Written as a negated range test so that a NaN, for which every comparison is false, fails
    // too.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max()))
        throw DatabaseError("22003", 0, "Overflow: " + std::string(text));
    return static_cast<std::int32_t>(rounded);
}

std::string toText(const Value& value)
{
    if (!value)
        invalidUseOfNull();
    return *value;
}

// The result points into the caller's text and is valid only as long as that is.
std::string_view toTextView(std::optional<std::string_view> value)
{
    if (!value)
        invalidUseOfNull();
    return *value;
}

std::string toTextOrEmpty(const Value& value)
{
    return value.value_or(std::string());
}
