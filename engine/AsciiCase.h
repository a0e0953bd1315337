#pragma once

#include <string>
#include <string_view>

// Upper case for names the database and QJ compare: ASCII letters only, the
// same whatever the process's locale (std::toupper follows it), so that a
// byte of a non-ASCII name is never changed.
inline std::string asciiUpper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}
