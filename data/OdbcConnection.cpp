#include "OdbcConnection.h"

#include "DatabaseError.h"
#include "OdbcDiagnostics.h"
#include "OdbcEnvironment.h"
#include "StopCheck.h"

#include "OdbcApi.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

namespace odbc {
namespace {

// ODBC takes its input texts as non-const pointers. The pointer is good only as long as the string
// lives unchanged.
SQLCHAR* text(const std::string& s)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

SQLSMALLINT length(const std::string& s)
{
    // 32767 is the largest SQLSMALLINT, the type ODBC uses for these lengths; the cast below could
    // not hold a larger size.
    if (s.size() > 32767)
        throw DatabaseError("HY090", 0, "Invalid string or buffer length");
    return static_cast<SQLSMALLINT>(s.size());
}

// ODBC takes a time limit as an unsigned number of seconds in the pointer
// argument.
SQLPOINTER seconds(std::chrono::seconds limit)
{
    return reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(std::max<std::chrono::seconds::rep>(limit.count(), 0)));
}

int activeStatementLimit = 0;

// Read when a connection is opened, which may be on another thread than the
// one that sets them.
constexpr std::chrono::seconds::rep noQueryTimeout = -1;
std::atomic<std::chrono::seconds::rep> loginTimeout{Connection::defaultLoginTimeout.count()};
std::atomic<std::chrono::seconds::rep> queryTimeout{noQueryTimeout};

// Whether the driver is psqlODBC fetching a result through a cursor, some
// rows a call (its UseDeclareFetch): a row the server fails on then fails the
// whole block of rows being fetched, the rows before it in the block with it.
bool fetchesThroughACursor(SQLHDBC dbc)
{
    constexpr SQLINTEGER psqlodbcUseDeclareFetch = 65539; // its SQL_ATTR_PGOPT_USE_DECLAREFETCH
    std::array<SQLCHAR, 64> driver{};
    if (!succeeded(SQLGetInfo(dbc, SQL_DRIVER_NAME, driver.data(), static_cast<SQLSMALLINT>(driver.size()), nullptr)))
        return false;
    const std::string_view name(reinterpret_cast<const char*>(driver.data()));
    if (name.find("psqlodbc") == std::string_view::npos && name.find("PSQLODBC") == std::string_view::npos)
        return false;
    SQLINTEGER declareFetch = 1;
    return !succeeded(SQLGetConnectAttr(dbc, psqlodbcUseDeclareFetch, &declareFetch, sizeof declareFetch, nullptr)) ||
           declareFetch != 0;
}

} // namespace

void Connection::setActiveStatementLimit(int limit) noexcept
{
    activeStatementLimit = limit;
}

void Connection::setTimeouts(std::chrono::seconds login, std::optional<std::chrono::seconds> query) noexcept
{
    loginTimeout = login.count();
    // A negative limit is raised to 0 so that it cannot pass for noQueryTimeout: -1 s is stored as
    // 0, and only a missing limit as -1.
    queryTimeout = query ? std::max<std::chrono::seconds::rep>(query->count(), 0) : noQueryTimeout;
}

Connection::Connection()
{
    auto environment = Environment::shared();
    SQLHDBC handle = SQL_NULL_HDBC;
    odbc::check(SQLAllocHandle(SQL_HANDLE_DBC, environment->handle(), &handle), SQL_HANDLE_ENV, environment->handle());
    // The environment lives as long as its connection. Disconnecting one
    // that never connected is refused harmlessly by the driver manager.
    handle_.reset(handle, [environment](SQLHDBC h) {
        SQLDisconnect(h);
        SQLFreeHandle(SQL_HANDLE_DBC, h);
    });
}

Connection::~Connection() = default;

void Connection::connect(const std::string& dataSourceName, const std::string& userId, const std::string& password)
{
    password_ = password;
    const SQLHDBC dbc = handle();
    checkOptional(SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, seconds(std::chrono::seconds(loginTimeout.load())), 0),
                  SQL_HANDLE_DBC, dbc, password_);
    const SQLSMALLINT dsnLength = length(dataSourceName);
    const SQLSMALLINT uidLength = length(userId);
    const SQLSMALLINT pwdLength = length(password);
    // The login owns what it uses: it may outlive this connection.
    const SQLRETURN rc = waitFor([handle = handle_, dataSourceName, userId, password, dsnLength, uidLength, pwdLength] {
        return SQLConnect(handle.get(), text(dataSourceName), dsnLength, text(userId), uidLength, text(password),
                          pwdLength);
    });
    check(rc, SQL_HANDLE_DBC, dbc);
    open_ = true;
    if (const auto query = queryTimeout.load(); query != noQueryTimeout)
        queryTimeout_ = std::chrono::seconds(query);
    SQLUSMALLINT driverLimit = 0;
    if (!succeeded(SQLGetInfo(dbc, SQL_MAX_CONCURRENT_ACTIVITIES, &driverLimit, sizeof driverLimit, nullptr)))
        driverLimit = 0;
    limit_ = driverLimit;
    SQLUINTEGER getData = 0;
    if (!succeeded(SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &getData, sizeof getData, nullptr)))
        getData = 0;
    readsBoundColumns_ = (getData & SQL_GD_BOUND) != 0;
    readsBlockColumns_ = readsBoundColumns_ && (getData & SQL_GD_BLOCK) != 0 && !fetchesThroughACursor(dbc);
    if (activeStatementLimit > 0 && (limit_ == 0 || activeStatementLimit < limit_))
        limit_ = activeStatementLimit;
}

void Connection::check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle) const
{
    odbc::check(rc, handleType, handle, password_);
}

SQLHSTMT Connection::allocateStatement() const
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    check(SQLAllocHandle(SQL_HANDLE_STMT, handle(), &statement), SQL_HANDLE_DBC, handle());
    if (queryTimeout_) {
        try {
            checkOptional(SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, seconds(*queryTimeout_), 0),
                          SQL_HANDLE_STMT, statement, password_);
        } catch (...) {
            // The caller never receives the handle when this throws, so it must be freed here.
            SQLFreeHandle(SQL_HANDLE_STMT, statement);
            throw;
        }
    }
    return statement;
}

Recordset execute(const std::shared_ptr<Connection>& connection, const std::string& sql)
{
    return Recordset(connection, sql);
}

} // namespace odbc
