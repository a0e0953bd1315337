#pragma once

#include <optional>
#include <string>
#include <string_view>

// What an output lock file holds: a line of its own, then the name of the
// temporary its run writes and two numbers that tell that file from any
// other of the name (device and inode; volume serial number and file index).
// A lock just made is empty until its run writes the first line.
namespace LockRecord {

struct Temporary {
    std::string name;
    unsigned long long first = 0;
    unsigned long long second = 0;
};

// Whether a lock file's first bytes are such a lock's (or none, just made).
bool isLock(std::string_view held);

// The temporary of the file named `fileName` that a lock's bytes record.
std::optional<Temporary> recorded(std::string_view held, const std::string& fileName);

// What a lock holds whose run writes `temporary`, or none yet.
std::string text(const std::optional<Temporary>& temporary = std::nullopt);

} // namespace LockRecord
