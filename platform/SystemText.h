#pragma once

#include <string>

// The C library's words for an errno value ("No such file or directory"),
// on every system: the one text every failure of a POSIX call, or of a C
// library call on Windows, is described with.
std::string errnoText(int error);

#ifdef _WIN32
// Windows' own description of a system error code (FormatMessage), in
// UTF-8, without the trailing line break.
std::string systemText(unsigned long code);
#endif
