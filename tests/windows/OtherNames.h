#pragma once

#include <string>
#include <vector>

// Other names Windows reads as the file `name` in `folder` (paths in UTF-8):
// upper case, a trailing dot, a trailing space and, when the file exists and
// the volume gives it one, its short (8.3) name; a short name it lacks is
// said on standard output and left out.
struct OtherName {
    std::string what;
    std::string path;
};
std::vector<OtherName> otherNamesOf(const std::string& folder, const std::string& name);
