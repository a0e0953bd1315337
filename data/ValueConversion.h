#pragma once

#include "Value.h"

#include <cstdint>
#include <string>
#include <string_view>

// Conversions of column values for the dictionary records. Each throws
// DatabaseError (SQLSTATE 22018 or 22003) for a value that cannot be converted.

// A whole number; a fractional value rounds half to even. Null fails.
std::int32_t toInt32(const Value& value);
std::int32_t toInt32(std::optional<std::string_view> value);
// The text; Null fails.
std::string toText(const Value& value);
std::string_view toTextView(std::optional<std::string_view> value);
// Null becomes the empty text; any other value its text.
std::string toTextOrEmpty(const Value& value);
