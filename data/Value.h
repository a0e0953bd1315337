#pragma once

#include <optional>
#include <string>

// A column value: NULL (no value) or the text the driver returned.
using Value = std::optional<std::string>;
