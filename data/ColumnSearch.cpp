#include "ColumnSearch.h"

#include "DatabaseError.h"
#include "OdbcConnection.h"
#include "OdbcDiagnostics.h"

#include "OdbcApi.h"

#include <array>
#include <memory>

namespace odbc {
namespace {

SQLSMALLINT nameLength(const std::string& name)
{
    if (name.size() > 32767)
        throw DatabaseError("HY090", 0, "Invalid string or buffer length");
    return static_cast<SQLSMALLINT>(name.size());
}

} // namespace

std::string ColumnSearch::literal(std::string_view name) const
{
    if (!patterns || escape.empty())
        return std::string(name);
    std::string pattern;
    pattern.reserve(name.size());
    for (const char c : name) {
        if (c == '_' || c == '%' || escape.find(c) != std::string::npos)
            pattern += escape;
        pattern += c;
    }
    return pattern;
}

ColumnSearch columnSearch(const Connection& connection)
{
    ColumnSearch search;
    const SQLHDBC dbc = connection.handle();
    SQLUSMALLINT exists = SQL_FALSE;
    search.offered = succeeded(SQLGetFunctions(dbc, SQL_API_SQLCOLUMNS, &exists)) && exists == SQL_TRUE;
    std::array<SQLCHAR, 8> escape{};
    SQLSMALLINT length = 0;
    if (succeeded(SQLGetInfo(dbc, SQL_SEARCH_PATTERN_ESCAPE, escape.data(), static_cast<SQLSMALLINT>(escape.size()),
                             &length)))
        search.escape = reinterpret_cast<const char*>(escape.data());
    // A statement takes the connection's setting; one that cannot be turned
    // off keeps the names identifiers.
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement))) {
        if (!succeeded(SQLSetStmtAttr(statement, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0))) {
            SQLULEN identifiers = SQL_FALSE;
            search.patterns = !succeeded(SQLGetStmtAttr(statement, SQL_ATTR_METADATA_ID, &identifiers, 0, nullptr)) ||
                              identifiers == SQL_FALSE;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
    }
    return search;
}

Recordset columns(const std::shared_ptr<Connection>& connection, const std::optional<std::string>& schema,
                  const std::string& table, bool patterns)
{
    const SQLSMALLINT schemaLength = schema ? nameLength(*schema) : 0;
    const SQLSMALLINT tableLength = nameLength(table);
    return Recordset(
        connection, [schema = schema, table = table, schemaLength, tableLength, patterns](void* statement) mutable {
            if (patterns)
                SQLSetStmtAttr(statement, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0);
            return SQLColumns(statement, nullptr, 0, schema ? reinterpret_cast<SQLCHAR*>(schema->data()) : nullptr,
                              schemaLength, reinterpret_cast<SQLCHAR*>(table.data()), tableLength, nullptr, 0);
        });
}

} // namespace odbc
