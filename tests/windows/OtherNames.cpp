#include "OtherNames.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::wstring wide(const std::string& path)
{
    return fs::path(std::u8string(path.begin(), path.end())).wstring();
}

std::string utf8(const std::wstring& path)
{
    const std::u8string text = fs::path(path).u8string();
    return std::string(text.begin(), text.end());
}

std::string shortNameOf(const std::string& path)
{
    std::wstring name(GetShortPathNameW(wide(path).c_str(), nullptr, 0), L'\0');
    const DWORD length =
        name.empty() ? 0 : GetShortPathNameW(wide(path).c_str(), name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length >= name.size())
        return {};
    name.resize(length);
    return fs::path(name).filename() == fs::path(wide(path)).filename() ? std::string() : utf8(name);
}

} // namespace

std::vector<OtherName> otherNamesOf(const std::string& folder, const std::string& name)
{
    std::wstring upper = wide(name);
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    std::vector<OtherName> names{{"upper case", folder + "\\" + utf8(upper)},
                                 {"a trailing dot", folder + "\\" + name + "."},
                                 {"a trailing space", folder + "\\" + name + " "}};
    const std::string path = folder + "\\" + name;
    if (GetFileAttributesW(wide(path).c_str()) == INVALID_FILE_ATTRIBUTES)
        return names;
    if (const std::string shortName = shortNameOf(path); !shortName.empty())
        names.push_back({"the short name", shortName});
    else
        std::printf("No short (8.3) name here for %s: its row is left out.\n", name.c_str());
    return names;
}
