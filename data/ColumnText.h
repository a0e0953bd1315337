#pragma once

#include "Value.h"

#include "OdbcApi.h"

#include <vector>

namespace odbc {

class Connection;

// The size of SQLGetData's buffer for long values.
constexpr std::size_t columnChunkSize = 4096;

// Reads one column of the statement's current row whole, in pieces of
// `chunk` (columnChunkSize bytes), as text, into the value (reusing its
// buffer). A NUL inside the text is kept where the driver's lengths show it,
// so that the value is never cut short without a trace. A failure throws the
// connection's DatabaseError.
void readColumn(const Connection& connection, SQLHSTMT statement, SQLUSMALLINT column, std::vector<char>& chunk,
                Value& value);

} // namespace odbc
