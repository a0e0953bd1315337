#pragma once

#include <filesystem>
#include <string>

// The system's own words for a failed file operation: strerror's on POSIX,
// FormatMessage's on Windows.

// Forgets the last failure, before a call whose failure is then described.
void clearFileError() noexcept;

// The words for the call that just failed; `error` is its errno, which
// serves when the system recorded nothing more precise.
std::string lastFileErrorText(int error);

// Puts `from` in the place of `to` in one step, replacing it. Returns the
// system's words when that fails, else an empty text.
std::string replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);
