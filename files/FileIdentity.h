#pragma once

#include <filesystem>
#include <string>

// Which file a name reaches, whatever its spelling: two names of one file
// (case, links, trailing dots and spaces, short names, /dev/stdout and
// /dev/fd/1) are one file. Per OS (FileIdentity_posix.cpp, _win.cpp).
namespace FileIdentity {

// Whether the two paths reach the same file, or the same stream: by the
// identity of the file each opens (device and inode; volume and file index)
// where it exists, else by the name as the system resolves and compares it.
bool sameFile(const std::string& first, const std::string& second);

// Whether the path reaches what this process's standard output is.
bool isStandardOutput(const std::string& path);

// The file's name within its folder as the file system compares names: on
// Windows upper-cased, trailing dots and spaces dropped, a short (8.3) name
// made long for a file that exists; on POSIX the name as it is. Every
// spelling of one file gives one text, which names the file's lock.
std::string comparedName(const std::filesystem::path& file);

} // namespace FileIdentity
