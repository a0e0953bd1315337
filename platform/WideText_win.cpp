#include "WideText.h"

#include <windows.h>

namespace {

std::optional<std::wstring> toWide(std::string_view text, DWORD flags)
{
    if (text.empty())
        return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, text.data(), size, wide.data(), length);
    return wide;
}

} // namespace

std::wstring wideText(const std::string& utf8)
{
    return toWide(utf8, 0).value_or(std::wstring());
}

std::optional<std::wstring> wideFromUtf8(std::string_view text)
{
    return toWide(text, MB_ERR_INVALID_CHARS);
}

std::string utf8FromWide(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string utf8Text(const std::wstring& wide)
{
    return utf8FromWide(wide);
}
