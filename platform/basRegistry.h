#pragma once

#include <cstdint>
#include <string>

// Read-only access to one named value of a registry key, as text.
namespace basRegistry {

// A predefined root key, as its 32-bit handle value.
using RegistryRoot = std::uint32_t;

inline constexpr RegistryRoot hkeyLocalMachine = 0x80000002U;

// The text returned for any value that cannot be read.
inline constexpr const char* notFound = "Not Found";

// The value's data as text: a REG_DWORD in decimal with at least three
// digits, a REG_BINARY as upper-case hex pairs, any other type as its
// characters without the stored terminator. Never throws; "Not Found" when
// the key or value is missing, unreadable, or larger than 2048 bytes (a
// text: 2048 characters). On Windows the names and the text are UTF-8,
// read through the registry's wide calls.
//
// Without a Windows registry, only hkeyLocalMachine with a key path
// "SOFTWARE\<organisation>[\<group>...]" is served, from the system-wide
// file where Qt would keep <organisation>'s settings (on Linux
// <organisation>.ini in the first directory of XDG_CONFIG_DIRS, /etc/xdg by
// default), read as literal "Name=text" lines under [group] headings: the
// groups below the organisation follow the key path; valueName is the name.
std::string GetRegistryValue(RegistryRoot root, const std::string& keyPath, const std::string& valueName);

} // namespace basRegistry
