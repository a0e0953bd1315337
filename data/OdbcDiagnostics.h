#pragma once

#include "OdbcApi.h"

#include <string_view>

namespace odbc {

// Throws DatabaseError built from every diagnostic record of the handle
// unless rc is a success code.
void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle);

// As check(), with the given texts blanked out of the messages (credentials
// echoed back by a driver must never reach an exception).
void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
           std::string_view userId, std::string_view password);

bool succeeded(SQLRETURN rc) noexcept;

} // namespace odbc
