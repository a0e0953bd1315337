#pragma once

#include <optional>
#include <string>
#include <string_view>

// Windows only: the engine's and the platform layer's texts are UTF-8; the
// system's wide (UTF-16) calls take and give them through these.
// wideText and utf8Text never fail or cut a text: invalid UTF-8 and a lone
// surrogate become U+FFFD, embedded NULs are kept. wideFromUtf8 is for a
// text that must arrive exactly (a program and its arguments): a text that
// is not UTF-8 gives nothing rather than replacement characters.
std::wstring wideText(const std::string& utf8);
std::string utf8Text(const std::wstring& wide);
std::optional<std::wstring> wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);
