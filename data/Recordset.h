#pragma once

#include "Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace odbc {
class Connection;
}

// A forward-only, read-only result. The current row is read whole, left to
// right, when the cursor reaches it; MoveFirst runs the statement again.
class Recordset {
public:
    Recordset(std::shared_ptr<odbc::Connection> connection, std::string sql);
    ~Recordset();
    Recordset(Recordset&& other) noexcept;
    Recordset& operator=(Recordset&& other) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // ADO's EOF; the name EOF itself is taken by the C library's macro.
    bool IsEOF() const noexcept { return eof_; }
    void MoveNext();
    void MoveFirst();

    int fieldCount() const noexcept { return static_cast<int>(names_.size()); }
    const std::string& fieldName(int position) const;
    // Values of the current row, by position from 0 or by name ignoring case.
    const Value& field(int position) const;
    const Value& field(std::string_view name) const;

private:
    void open();
    void fetch();
    void bindCells();
    void readCells();
    void release() noexcept;
    // Whether the result still holds rows not read, which keeps a
    // connection with a one-statement limit busy.
    void setActive(bool active) noexcept;

    std::shared_ptr<odbc::Connection> connection_;
    std::string sql_;
    // The ODBC statement handle (an SQLHSTMT), held opaquely so that this
    // header brings in no ODBC or Windows header.
    void* statement_ = nullptr;
    // SQLGetData's buffer for long values, kept from row to row.
    std::vector<char> chunk_;
    // Every column bound to a cell of its own, so a row comes with one
    // SQLFetch; a value longer than its cell is read again with SQLGetData.
    struct Cells;
    std::unique_ptr<Cells> cells_;
    std::vector<std::string> names_;
    std::vector<Value> row_;
    bool eof_ = true;
    bool active_ = false;
};
