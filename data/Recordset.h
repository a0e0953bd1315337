#pragma once

#include "Value.h"

#include <memory>
#include <optional>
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
    // The same value as a view, valid until the cursor moves; no value for
    // a Null.
    std::optional<std::string_view> text(int position) const;

private:
    void* statement() const noexcept { return statement_.get(); }
    void open();
    // The first row, for which a driver may wait on a lock (SQLite's takes
    // its read lock at the first step), or the next one.
    void fetch(bool first = false);
    void bindCells();
    void readCells();
    void release() noexcept;
    // Whether the result still holds rows not read, which keeps a
    // connection with a one-statement limit busy.
    void setActive(bool active) noexcept;

    std::shared_ptr<odbc::Connection> connection_;
    std::string sql_;
    // The ODBC statement handle (an SQLHSTMT), held opaquely so that this
    // header brings in no ODBC or Windows header. Shared with a call under
    // way, which may be left to end on its own (StopCheck): the last owner
    // frees it, and the connection lives until then.
    std::shared_ptr<void> statement_;
    // SQLGetData's buffer for long values, kept from row to row.
    std::vector<char> chunk_;
    // Every column bound to a cell of its own, so a row comes with one
    // SQLFetch; a value longer than its cell is read again with SQLGetData.
    // Shared, as the statement is, with a fetch that may be left to end on
    // its own: it still writes into them.
    struct Cells;
    std::shared_ptr<Cells> cells_;
    std::vector<std::string> names_;
    std::vector<Value> row_;
    bool eof_ = true;
    bool active_ = false;
};
