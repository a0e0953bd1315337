#pragma once

#include <string>
#include <string_view>

// The DB alias in upper case, as text in the system's 8-bit encoding: on
// Windows by the ANSI code page's rules; elsewhere, where the user's locale
// is UTF-8, each character by the C library's rules for that locale, a byte
// that begins no valid character left as it is. ASCII letters become their
// capitals in every locale (no Turkish dotted I), and nothing else of a
// non-UTF-8 locale's text is changed.
std::string aliasUpper(std::string_view alias);
