#pragma once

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
// The user id and password are used for the attempt and never kept.
class CData {
public:
    // Never throws: the outcome goes to Module1::strConnectStatus,
    // "Connected to: 'DSN'" or "Connection Failed...".
    CData(const std::string& userId, const std::string& password);
    ~CData();
    CData(const CData&) = delete;
    CData& operator=(const CData&) = delete;

    bool isOpen() const noexcept;

    Recordset Retrieve(const std::string& sql);
    // No value when the query returns no row.
    std::optional<RowTable> RetrieveGetRows(const std::string& sql);
    Recordset ExecuteSQL(const std::string& sql);

    static std::string successText(const std::string& dataSourceName);
    static constexpr char failureText[] = "Connection Failed...";

private:
    std::optional<Recordset> currentRecordset_;
    std::shared_ptr<odbc::Connection> connection_;
};
