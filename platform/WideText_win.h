#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-8 to and from the UTF-16 of the wide Windows API, without loss: a text
// that is not UTF-8 gives nothing rather than replacement characters.
std::optional<std::wstring> wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);
