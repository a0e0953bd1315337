#pragma once

#include "Recordset.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace odbc {

class Connection;

// How a connection's driver looks up the catalogue's columns (SQLColumns).
struct ColumnSearch {
    // Whether the driver has SQLColumns (SQLGetFunctions).
    bool offered = false;
    // Whether the schema and table names are search patterns
    // (SQL_ATTR_METADATA_ID off, as the statements are set); otherwise they
    // are identifiers, and one call reads one table.
    bool patterns = true;
    // SQL_SEARCH_PATTERN_ESCAPE: empty when the driver has none.
    std::string escape;

    // A pattern that matches `name` alone: each "_", "%" and escape character
    // in it preceded by the escape. As it is where the names are
    // identifiers, or the driver has no escape (its "_" then matches any
    // character, so a result holds the name and perhaps others).
    std::string literal(std::string_view name) const;
};

// What the connection's driver offers; never throws.
ColumnSearch columnSearch(const Connection& connection);

// The result of SQLColumns for the current catalogue (none named: the
// connected database), `schema` (none: every schema) and `table`, with the
// eighteen columns ODBC gives it, in its order (catalogue, schema, table,
// position). `patterns` says how the names are meant (ColumnSearch). Waits
// as a statement does, with the connection's time limit; throws
// DatabaseError, CallStopped when the thread's StopCheck says stop.
Recordset columns(const std::shared_ptr<Connection>& connection, const std::optional<std::string>& schema,
                  const std::string& table, bool patterns);

// The positions of the columns read from SQLColumns' result, from 0.
namespace SqlColumnsColumn {
constexpr int table_schem = 1;
constexpr int table_name = 2;
constexpr int column_name = 3;
constexpr int data_type = 4;
constexpr int type_name = 5;
constexpr int column_size = 6;
constexpr int decimal_digits = 8;
constexpr int nullable = 10;
} // namespace SqlColumnsColumn

} // namespace odbc
