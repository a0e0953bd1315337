#include "OdbcConnection.h"

#include "DatabaseError.h"
#include "OdbcDiagnostics.h"
#include "OdbcEnvironment.h"

#include "OdbcApi.h"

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

int activeStatementLimit = 0;

} // namespace

void Connection::setActiveStatementLimit(int limit) noexcept
{
    activeStatementLimit = limit;
}

Connection::Connection() : environment_(Environment::shared())
{
    check(SQLAllocHandle(SQL_HANDLE_DBC, environment_->handle(), &handle_), SQL_HANDLE_ENV,
          environment_->handle());
}

Connection::~Connection()
{
    if (open_)
        SQLDisconnect(handle_);
    SQLFreeHandle(SQL_HANDLE_DBC, handle_);
}

void Connection::connect(const std::string& dataSourceName, const std::string& userId,
                         const std::string& password)
{
    const SQLRETURN rc = SQLConnect(handle_, text(dataSourceName), length(dataSourceName),
                                    text(userId), length(userId), text(password), length(password));
    check(rc, SQL_HANDLE_DBC, handle_, userId, password);
    open_ = true;
    SQLUSMALLINT driverLimit = 0;
    if (!succeeded(SQLGetInfo(handle_, SQL_MAX_CONCURRENT_ACTIVITIES, &driverLimit, sizeof driverLimit, nullptr)))
        driverLimit = 0;
    limit_ = driverLimit;
    if (activeStatementLimit > 0 && (limit_ == 0 || activeStatementLimit < limit_))
        limit_ = activeStatementLimit;
}

Recordset execute(const std::shared_ptr<Connection>& connection, const std::string& sql)
{
    return Recordset(connection, sql);
}

} // namespace odbc
