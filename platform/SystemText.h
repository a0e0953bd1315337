#pragma once

#include <string>

// Windows' own description of a system error code (FormatMessage), in
// UTF-8, without the trailing line break.
std::string systemText(unsigned long code);
