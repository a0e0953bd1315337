#pragma once

#include <string>

// The system's own words for a failed file operation: strerror's on POSIX,
// FormatMessage's on Windows.

// Forgets the last failure, before a call whose failure is then described.
void clearFileError() noexcept;

// The words for the call that just failed; `error` is its errno, which
// serves when the system recorded nothing more precise.
std::string lastFileErrorText(int error);

// The system's words followed by the file they are about:
// "Permission denied: /srv/out.txt".
std::string aboutFile(std::string text, const std::string& path);
