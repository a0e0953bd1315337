#pragma once

#include "Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace odbc {
class Connection;
class ReadAhead;
struct BoundCells;
} // namespace odbc

// A forward-only, read-only result. The current row is read whole, left to
// right, when the cursor reaches it, unless the rows are read ahead;
// MoveFirst runs the statement again.
class Recordset {
public:
    Recordset(std::shared_ptr<odbc::Connection> connection, std::string sql);
    // What makes a result on the statement handle (an SQLHSTMT) it is given,
    // returning its SQLRETURN: here, a catalogue function (SQLColumns, say).
    // It is waited for as a statement is, so it owns what it uses.
    using StatementCall = std::function<short(void* statement)>;
    Recordset(std::shared_ptr<odbc::Connection> connection, StatementCall call);
    ~Recordset();
    Recordset(Recordset&& other) noexcept;
    Recordset& operator=(Recordset&& other) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // ADO's EOF; the name EOF itself is taken by the C library's macro.
    bool IsEOF() const noexcept { return eof_; }
    void MoveNext();
    void MoveFirst();
    // From the next row on, rows are fetched by a thread of the recordset's
    // own, a batch at a time, while the caller works on the batch before;
    // a failure reaches MoveNext after the rows before it. MoveFirst reads
    // ahead again. Nothing changes where the driver cannot read a bound
    // column's long value (SQL_GD_BOUND), as every value is then read
    // with SQLGetData on the caller's thread.
    // Meanwhile that thread calls the driver: run nothing else on the
    // connection until the end is read or the recordset is let go. SQLite's
    // driver leaves it to the driver manager to keep the calls on one
    // connection apart, and unixODBC does not by default.
    void readAhead();

    int fieldCount() const noexcept { return static_cast<int>(names_.size()); }
    const std::string& fieldName(int position) const;
    // Values of the current row, by position from 0 or by name ignoring case.
    const Value& field(int position) const;
    const Value& field(std::string_view name) const;
    // The same value as a view, valid until the cursor moves; no value for
    // a Null. Read ahead, a view into the batch, without a copy.
    std::optional<std::string_view> text(int position) const;
    // A value of a row `rows` after the current one, when the batch read
    // ahead holds it already (for a caller that prepares for it); none
    // otherwise.
    std::optional<std::string_view> textAhead(int rows, int position) const noexcept;

private:
    void* statement() const noexcept { return statement_.get(); }
    // A statement handle with the cursor this class reads.
    std::shared_ptr<void> newStatement() const;
    void checkPosition(int position) const;
    void open();
    void startReadingAhead();
    // Ends the reading ahead; whether the statement is free again (see
    // odbc::ReadAhead::stop).
    bool stopReadingAhead() noexcept;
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
    // What makes the result, again at MoveFirst: SQLExecDirect of the text,
    // or the catalogue call.
    StatementCall execute_;
    // The ODBC statement handle (an SQLHSTMT), held opaquely so that this
    // header brings in no ODBC or Windows header. Shared with a call under
    // way, which may be left to end on its own (StopCheck): the last owner
    // frees it, and the connection lives until then.
    std::shared_ptr<void> statement_;
    // SQLGetData's buffer for long values, kept from row to row.
    std::vector<char> chunk_;
    // Where the driver reads bound columns. Shared, as the statement is,
    // with a fetch that may be left to end on its own: it still writes into
    // them.
    std::shared_ptr<odbc::BoundCells> cells_;
    std::vector<std::string> names_;
    // The current row; read ahead, copied from its batch when field() first
    // asks for it.
    mutable std::vector<Value> row_;
    mutable bool rowCopied_ = false;
    std::unique_ptr<odbc::ReadAhead> ahead_;
    bool readingAhead_ = false;
    bool eof_ = true;
    bool active_ = false;
};
