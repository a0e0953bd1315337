#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// Letter case for names the database and QJ compare: ASCII letters only, the
// same whatever the process's locale (std::toupper and std::tolower follow
// it), so that a byte of a non-ASCII name is never changed.
inline char asciiUpper(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline char asciiLower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiUpper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = asciiUpper(c);
    return result;
}

inline bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept
{
    return std::ranges::equal(a, b, [](char x, char y) { return asciiUpper(x) == asciiUpper(y); });
}
