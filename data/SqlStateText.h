#pragma once

#include <string>

// The standard description of the SQLSTATE's class (its first two
// characters): the generic text shown for a failure, as opposed to the
// driver's own message.
std::string sqlStateText(const std::string& sqlState);
