#pragma once

#include "ColumnSearch.h"
#include "DatabaseError.h"
#include "Recordset.h"
#include "RowTable.h"

#include <memory>
#include <optional>
#include <string>

namespace odbc {
class Connection;
}

// The database access object: opens one connection to the data source named
// by Module1::strConnectString when it is created and keeps it for its life.
// The user id is used for the attempt only; the password is kept in memory by
// the connection, only to mask it out of later driver messages.
class CData {
public:
    // Never throws: the outcome goes to Module1::strConnectStatus,
    // "Connected to: 'DSN'" or "Connection Failed...".
    CData(const std::string& userId, const std::string& password);
    ~CData();
    CData(const CData&) = delete;
    CData& operator=(const CData&) = delete;

    bool isOpen() const noexcept;
    // Why the connection failed: the driver's SQLSTATE, native code and
    // message (the password masked), to tell a wrong password, a server that
    // does not answer and an unknown data source apart. No value once open.
    const std::optional<DatabaseError>& connectError() const noexcept { return connectError_; }
    // Whether the login was given up because the thread's odbc::StopCheck
    // said stop.
    bool connectStopped() const noexcept { return connectStopped_; }

    Recordset Retrieve(const std::string& sql);
    // No value when the query returns no row.
    std::optional<RowTable> RetrieveGetRows(const std::string& sql);
    Recordset ExecuteSQL(const std::string& sql);
    // The catalogue's columns on this connection (odbc::columns), and how
    // its driver looks them up.
    Recordset Columns(const std::optional<std::string>& schema, const std::string& table, bool patterns);
    odbc::ColumnSearch columnSearch() const;

    static std::string successText(const std::string& dataSourceName);
    static constexpr char failureText[] = "Connection Failed...";

private:
    std::optional<Recordset> currentRecordset_;
    std::shared_ptr<odbc::Connection> connection_;
    std::optional<DatabaseError> connectError_;
    bool connectStopped_ = false;
};
