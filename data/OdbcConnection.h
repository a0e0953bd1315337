#pragma once

#include "Recordset.h"

#include "OdbcApi.h"

#include <chrono>
#include <memory>
#include <optional>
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
    // nothing typed into them can add connection attributes. The password
    // stays in memory, only to mask it out of the messages of every later
    // failure on this connection. The thread's StopCheck can give it up
    // (CallStopped).
    void connect(const std::string& dataSourceName, const std::string& userId, const std::string& password);
    bool isOpen() const noexcept { return open_; }

    SQLHDBC handle() const noexcept { return handle_.get(); }

    // Drivers with default result sets (SQL Server's) run one statement at a
    // time: another statement fails while a result still has rows to read.
    // The limit is the driver's (SQL_MAX_CONCURRENT_ACTIVITIES), or a lower
    // one set for every connection opened afterwards.
    static void setActiveStatementLimit(int limit) noexcept;
    bool isBusy() const noexcept { return limit_ > 0 && activeResults_ >= limit_; }
    // Whether SQLGetData may read a bound column (SQL_GD_BOUND), so that a
    // value longer than its bound cell can still be read whole.
    bool readsBoundColumns() const noexcept { return readsBoundColumns_; }
    // Whether it may also read them in any row of a block of rows, once
    // SQLSetPos has made that row current (SQL_GD_BLOCK), and a failing row
    // of a block leaves the rows before it.
    bool readsBlockColumns() const noexcept { return readsBlockColumns_; }
    void countActiveResult(bool active) noexcept { activeResults_ += active ? 1 : -1; }

    // Time limits for every connection opened afterwards: for logging in
    // (SQL_ATTR_LOGIN_TIMEOUT; 30 s unless set, 0 for none) and for each
    // statement (SQL_ATTR_QUERY_TIMEOUT; none unless set). A limit reached
    // fails as any other DatabaseError, with the driver's SQLSTATE. A driver
    // that offers no such limit runs without it.
    static constexpr std::chrono::seconds defaultLoginTimeout{30};
    static void setTimeouts(std::chrono::seconds login, std::optional<std::chrono::seconds> query) noexcept;

    // odbc::check() with this connection's password masked: for every call
    // on the connection and its statements.
    void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle) const;
    // A new statement handle, with the connection's query time limit; the
    // caller frees it.
    SQLHSTMT allocateStatement() const;

private:
    // Shared with a login under way, which may be left to end on its own
    // (StopCheck): the last owner disconnects and frees it.
    std::shared_ptr<void> handle_;
    bool open_ = false;
    int limit_ = 0;
    int activeResults_ = 0;
    bool readsBoundColumns_ = false;
    bool readsBlockColumns_ = false;
    std::string password_;
    std::optional<std::chrono::seconds> queryTimeout_;
};

// Runs a text on the connection and returns a forward-only, read-only result.
Recordset execute(const std::shared_ptr<Connection>& connection, const std::string& sql);

} // namespace odbc
