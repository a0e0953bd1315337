#pragma once

#include <string>

// Windows only: the engine's and the platform layer's texts are UTF-8; the
// system's wide (UTF-16) calls take and give them through these two.
// Invalid UTF-8 becomes U+FFFD, a lone surrogate U+FFFD too: neither ever
// fails or cuts a text, and embedded NULs are kept.
std::wstring wideText(const std::string& utf8);
std::string utf8Text(const std::wstring& wide);
