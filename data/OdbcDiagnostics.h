#pragma once

#include "OdbcApi.h"

#include <string_view>

namespace odbc {

// Throws DatabaseError built from every diagnostic record of the handle
// unless rc is a success code. The password a connection was opened with is
// masked wherever it stands as a whole token in a message: drivers echo
// texts back (a quoted name, a value that failed to convert), and a password
// must never reach an exception, a log or a window.
void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view password = {});

// As check(), but a feature the driver does not offer (SQLSTATE HYC00) is no
// failure: for attributes that are worth having but not worth failing for.
void checkOptional(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view password = {});

bool succeeded(SQLRETURN rc) noexcept;

} // namespace odbc
