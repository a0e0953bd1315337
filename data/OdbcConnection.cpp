#include "OdbcConnection.h"

#include "DatabaseError.h"
#include "OdbcDiagnostics.h"
#include "OdbcEnvironment.h"

#include "OdbcApi.h"

#include <algorithm>
#include <atomic>

namespace odbc {
namespace {

SQLCHAR* text(const std::string& s)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

SQLSMALLINT length(const std::string& s)
{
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

} // namespace

void Connection::setActiveStatementLimit(int limit) noexcept
{
    activeStatementLimit = limit;
}

void Connection::setTimeouts(std::chrono::seconds login, std::optional<std::chrono::seconds> query) noexcept
{
    loginTimeout = login.count();
    queryTimeout = query ? std::max<std::chrono::seconds::rep>(query->count(), 0) : noQueryTimeout;
}

Connection::Connection() : environment_(Environment::shared())
{
    odbc::check(SQLAllocHandle(SQL_HANDLE_DBC, environment_->handle(), &handle_), SQL_HANDLE_ENV,
                environment_->handle());
}

Connection::~Connection()
{
    if (open_)
        SQLDisconnect(handle_);
    SQLFreeHandle(SQL_HANDLE_DBC, handle_);
}

void Connection::connect(const std::string& dataSourceName, const std::string& userId, const std::string& password)
{
    password_ = password;
    checkOptional(
        SQLSetConnectAttr(handle_, SQL_ATTR_LOGIN_TIMEOUT, seconds(std::chrono::seconds(loginTimeout.load())), 0),
        SQL_HANDLE_DBC, handle_, password_);
    const SQLRETURN rc = SQLConnect(handle_, text(dataSourceName), length(dataSourceName), text(userId), length(userId),
                                    text(password), length(password));
    check(rc, SQL_HANDLE_DBC, handle_);
    open_ = true;
    if (const auto query = queryTimeout.load(); query != noQueryTimeout)
        queryTimeout_ = std::chrono::seconds(query);
    SQLUSMALLINT driverLimit = 0;
    if (!succeeded(SQLGetInfo(handle_, SQL_MAX_CONCURRENT_ACTIVITIES, &driverLimit, sizeof driverLimit, nullptr)))
        driverLimit = 0;
    limit_ = driverLimit;
    SQLUINTEGER getData = 0;
    readsBoundColumns_ = succeeded(SQLGetInfo(handle_, SQL_GETDATA_EXTENSIONS, &getData, sizeof getData, nullptr)) &&
                         (getData & SQL_GD_BOUND) != 0;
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
    check(SQLAllocHandle(SQL_HANDLE_STMT, handle_, &statement), SQL_HANDLE_DBC, handle_);
    if (queryTimeout_) {
        try {
            checkOptional(SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, seconds(*queryTimeout_), 0),
                          SQL_HANDLE_STMT, statement, password_);
        } catch (...) {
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
