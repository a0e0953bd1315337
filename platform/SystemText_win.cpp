#include "SystemText.h"

#include "WideText.h"

#include <windows.h>

#include <iterator>

// In UTF-8, as the engine's paths are, so that a message naming a file is
// one text in one encoding.
std::string systemText(unsigned long code)
{
    wchar_t text[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, static_cast<DWORD>(std::size(text)), nullptr);
    std::string description = utf8FromWide(std::wstring_view(text, length));
    while (!description.empty() &&
           (description.back() == '\n' || description.back() == '\r' || description.back() == ' '))
        description.pop_back();
    return description.empty() ? "Error " + std::to_string(code) : description;
}
