#pragma once

#include "Recordset.h"

#include <sql.h>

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

private:
    std::shared_ptr<Environment> environment_;
    SQLHDBC handle_ = SQL_NULL_HDBC;
    bool open_ = false;
};

// Runs a text on the connection and returns a forward-only, read-only result.
Recordset execute(const std::shared_ptr<Connection>& connection, const std::string& sql);

} // namespace odbc
