#pragma once

#include <filesystem>
#include <string>

// The engine's paths as the file system's and back. They are UTF-8 text on
// Windows (made UTF-16 for the wide calls) and the file system's own bytes
// on POSIX, which this reading leaves as they are.
inline std::filesystem::path nativePath(const std::string& path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

inline std::string enginePath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The folder that holds a file: the path's parent, "." for a bare name.
inline std::filesystem::path folderOf(const std::filesystem::path& file)
{
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}
