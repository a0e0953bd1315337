#include "basRegistry.h"

#include "WideText.h"

#include <windows.h>

#include <cstddef>
#include <memory>
#include <type_traits>

namespace basRegistry {
namespace {

// The largest value read: 2048 bytes, or for text 2048 characters (the
// terminator included), so that a name reads alike in any code page.
constexpr DWORD bufferLength = 2048;

struct KeyCloser {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using KeyHandle = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// Predefined keys are 32-bit values, sign-extended to the pointer's width.
HKEY toHandle(RegistryRoot root)
{
    return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(root)));
}

std::string dwordText(const unsigned char* data)
{
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i)
        number = number << 8 | data[i];
    std::string text = std::to_string(number);
    if (text.size() < 3)
        text.insert(0, 3 - text.size(), '0');
    return text;
}

std::string binaryText(const unsigned char* data, DWORD size)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * std::size_t{size});
    for (DWORD i = 0; i < size; ++i) {
        text += hexDigits[data[i] >> 4];
        text += hexDigits[data[i] & 0x0F];
    }
    return text;
}

} // namespace

std::string GetRegistryValue(RegistryRoot root, const std::string& keyPath, const std::string& valueName)
{
    // A 32-bit installer writes HKLM\SOFTWARE into the 32-bit view, which a
    // 64-bit program sees only when it asks: that view first, then the 64-bit one.
    const std::wstring path = wideText(keyPath);
    HKEY opened = nullptr;
    if (RegOpenKeyExW(toHandle(root), path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS &&
        RegOpenKeyExW(toHandle(root), path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
        return notFound;
    const KeyHandle key(opened);

    const std::wstring name = wideText(valueName);
    std::wstring buffer(bufferLength, L' ');
    DWORD type = 0;
    DWORD size = bufferLength * sizeof(wchar_t);
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS)
        return notFound;

    const auto* data = reinterpret_cast<const unsigned char*>(buffer.data());
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: {
        // The characters without the stored terminator, nothing expanded or split.
        const DWORD characters = size / sizeof(wchar_t);
        return utf8Text(buffer.substr(0, characters == 0 ? 0 : characters - 1));
    }
    case REG_DWORD:
        return dwordText(data);
    default:
        if (size > bufferLength)
            return notFound;
        if (type == REG_BINARY)
            return binaryText(data, size);
        // Any other type: its bytes without the last, as a terminator.
        return std::string(reinterpret_cast<const char*>(data), size == 0 ? 0 : size - 1);
    }
}

} // namespace basRegistry
