#include "OdbcEnvironment.h"

#include "DatabaseError.h"
#include "OdbcDiagnostics.h"

#include "OdbcApi.h"

#include <mutex>

namespace odbc {

std::shared_ptr<Environment> Environment::shared()
{
    static std::mutex mutex;
    static std::weak_ptr<Environment> current;
    std::lock_guard lock(mutex);
    auto environment = current.lock();
    if (!environment) {
        environment = std::make_shared<Environment>();
        current = environment;
    }
    return environment;
}

Environment::Environment()
{
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle_)))
        throw DatabaseError("HY001", 0, "Could not allocate the ODBC environment");
    const SQLRETURN rc = SQLSetEnvAttr(handle_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!succeeded(rc)) {
        SQLFreeHandle(SQL_HANDLE_ENV, handle_);
        throw DatabaseError("HY000", 0, "Could not select ODBC 3 behaviour");
    }
}

Environment::~Environment()
{
    SQLFreeHandle(SQL_HANDLE_ENV, handle_);
}

} // namespace odbc
