#include "AliasCase.h"

#include <windows.h>

#include <limits>

std::string aliasUpper(std::string_view alias)
{
    // The alias is ANSI code page text: CharUpperBuffA reads it in that code
    // page (a double-byte character's second byte is not taken for a letter)
    // and changes it in place.
    std::string upper(alias);
    if (!upper.empty() && upper.size() <= std::numeric_limits<DWORD>::max())
        CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}
