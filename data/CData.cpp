#include "CData.h"

#include "DatabaseError.h"
#include "Module1.h"
#include "OdbcConnection.h"
#include "StopCheck.h"

CData::CData(const std::string& userId, const std::string& password)
{
    try {
        connection_ = std::make_shared<odbc::Connection>();
        connection_->connect(Module1::strConnectString, userId, password);
        Module1::SetConnectStatus(successText(Module1::strConnectString));
        return;
    } catch (const odbc::CallStopped& e) {
        connectError_ = e;
        connectStopped_ = true;
    } catch (const DatabaseError& e) {
        connectError_ = e;
    } catch (const std::exception& e) {
        connectError_.emplace("HY000", 0, e.what());
    } catch (...) {
        connectError_.emplace("HY000", 0, "General error");
    }
    Module1::SetConnectStatus(failureText);
}

CData::~CData() = default;

std::string CData::successText(const std::string& dataSourceName)
{
    return "Connected to: '" + dataSourceName + "'";
}

bool CData::isOpen() const noexcept
{
    return connection_ && connection_->isOpen();
}

Recordset CData::Retrieve(const std::string& sql)
{
    currentRecordset_.reset();
    return Recordset(connection_, sql);
}

std::optional<RowTable> CData::RetrieveGetRows(const std::string& sql)
{
    currentRecordset_.reset();
    currentRecordset_.emplace(connection_, sql);
    Recordset& rs = *currentRecordset_;
    if (rs.IsEOF())
        return std::nullopt;
    RowTable table(static_cast<std::size_t>(rs.fieldCount()));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::vector<Value> row;
        row.reserve(table.columnCount());
        for (int c = 0; c < rs.fieldCount(); ++c)
            row.push_back(rs.field(c));
        table.appendRow(std::move(row));
    }
    return table;
}

Recordset CData::ExecuteSQL(const std::string& sql)
{
    return Recordset(connection_, sql);
}

Recordset CData::Columns(const std::optional<std::string>& schema, const std::string& table, bool patterns)
{
    currentRecordset_.reset();
    if (!isOpen())
        throw DatabaseError("08003", 0, "Connection not open");
    return odbc::columns(connection_, schema, table, patterns);
}

odbc::ColumnSearch CData::columnSearch() const
{
    return isOpen() ? odbc::columnSearch(*connection_) : odbc::ColumnSearch{};
}
