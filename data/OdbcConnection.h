#pragma once

#include "Recordset.h"

#include "OdbcApi.h"

#include <memory>
#include <string>

namespace odbc {

class Environment;

// One ODBC connection handle. Recordsets share ownership of it, so a
// connection stays allocated while any of its results is still read.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // SQLConnect with the three texts unchanged and as separate arguments:
    // nothing typed into them can add connection attributes.
    void connect(const std::string& dataSourceName, const std::string& userId,
                 const std::string& password);
    bool isOpen() const noexcept { return open_; }

    SQLHDBC handle() const noexcept { return handle_; }

    // Drivers with default result sets (SQL Server's) run one statement at a
    // time: another statement fails while a result still has rows to read.
    // The limit is the driver's (SQL_MAX_CONCURRENT_ACTIVITIES), or a lower
    // one set for every connection opened afterwards.
    static void setActiveStatementLimit(int limit) noexcept;
    bool isBusy() const noexcept { return limit_ > 0 && activeResults_ >= limit_; }
    void countActiveResult(bool active) noexcept { activeResults_ += active ? 1 : -1; }

private:
    std::shared_ptr<Environment> environment_;
    SQLHDBC handle_ = SQL_NULL_HDBC;
    bool open_ = false;
    int limit_ = 0;
    int activeResults_ = 0;
};

// Runs a text on the connection and returns a forward-only, read-only result.
Recordset execute(const std::shared_ptr<Connection>& connection, const std::string& sql);

} // namespace odbc
