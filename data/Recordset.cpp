#include "Recordset.h"

#include "DatabaseError.h"
#include "OdbcConnection.h"
#include "StopCheck.h"

#include "OdbcApi.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

static_assert(std::is_same_v<SQLHSTMT, void*>, "Recordset.h holds the statement handle as a void*");

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

constexpr std::size_t chunkSize = 4096;

// The length of a piece the driver ended with a NUL: at most room bytes.
std::size_t pieceLength(const char* piece, std::size_t room) noexcept
{
    const void* nul = std::memchr(piece, '\0', room);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - piece) : room;
}

// Reads one column of the current row whole, in pieces, as text, into the
// value (reusing its buffer from the previous row).
void readColumn(const odbc::Connection& connection, SQLHSTMT statement, SQLUSMALLINT column, std::vector<char>& chunk,
                Value& value)
{
    std::string& text = value ? *value : value.emplace();
    text.clear();
    const std::size_t room = chunk.size() - 1; // the driver ends each piece with a NUL
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(statement, column, SQL_C_CHAR, chunk.data(), static_cast<SQLLEN>(chunk.size()), &indicator);
        if (rc == SQL_NO_DATA)
            return;
        connection.check(rc, SQL_HANDLE_STMT, statement);
        if (indicator == SQL_NULL_DATA) {
            value.reset();
            return;
        }
        if (rc == SQL_SUCCESS && indicator != SQL_NO_TOTAL) {
            text.append(chunk.data(), std::min(static_cast<std::size_t>(indicator), room));
            return;
        }
        // A piece with a warning (01004, truncated) may end before the buffer
        // is full: a driver that converts the text does not split a
        // character. The piece ends at the driver's NUL; what follows it is
        // stale. It is the last one when it holds all that remained.
        std::size_t length = pieceLength(chunk.data(), room);
        const bool whole = indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) <= length;
        if (whole)
            length = static_cast<std::size_t>(indicator);
        text.append(chunk.data(), length);
        if (rc == SQL_SUCCESS || whole)
            return;
    }
}

} // namespace

Recordset::Recordset(std::shared_ptr<odbc::Connection> connection, std::string sql)
    : connection_(std::move(connection)),
      sql_(std::move(sql))
{
    if (!connection_ || !connection_->isOpen())
        throw DatabaseError("08003", 0, "Connection not open");
    statement_.reset(connection_->allocateStatement(),
                     [connection = connection_](SQLHSTMT h) { SQLFreeHandle(SQL_HANDLE_STMT, h); });
    try {
        // Forward-only and read-only are the ODBC defaults; asking for them
        // explicitly fails on drivers that offer nothing else.
        SQLSetStmtAttr(statement(), SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
        SQLSetStmtAttr(statement(), SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
        chunk_.resize(chunkSize);
        open();
    } catch (...) {
        release();
        throw;
    }
}

Recordset::~Recordset()
{
    release();
}

Recordset::Recordset(Recordset&& other) noexcept
    : connection_(std::move(other.connection_)),
      sql_(std::move(other.sql_)),
      statement_(std::move(other.statement_)),
      chunk_(std::move(other.chunk_)),
      names_(std::move(other.names_)),
      row_(std::move(other.row_)),
      eof_(std::exchange(other.eof_, true)),
      active_(std::exchange(other.active_, false))
{
}

Recordset& Recordset::operator=(Recordset&& other) noexcept
{
    if (this != &other) {
        release();
        connection_ = std::move(other.connection_);
        sql_ = std::move(other.sql_);
        statement_ = std::move(other.statement_);
        chunk_ = std::move(other.chunk_);
        names_ = std::move(other.names_);
        row_ = std::move(other.row_);
        eof_ = std::exchange(other.eof_, true);
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

void Recordset::release() noexcept
{
    setActive(false);
    statement_.reset();
}

void Recordset::setActive(bool active) noexcept
{
    if (active != active_ && connection_) {
        active_ = active;
        connection_->countActiveResult(active);
    }
}

void Recordset::open()
{
    if (connection_->isBusy())
        throw DatabaseError("HY000", 0, "Connection is busy with results for another hstmt");
    if (sql_.size() > static_cast<std::size_t>(INT32_MAX))
        throw DatabaseError("HY090", 0, "Invalid string or buffer length");
    // The explicit length (not SQL_NTS) makes an empty text an error, as it
    // is for every database, instead of a statement without a result.
    const SQLRETURN rc = odbc::waitFor(
        [statement = statement_, sql = sql_]() mutable {
            return SQLExecDirect(statement.get(), reinterpret_cast<SQLCHAR*>(sql.data()),
                                 static_cast<SQLINTEGER>(sql.size()));
        },
        statement_);
    if (rc != SQL_NO_DATA)
        connection_->check(rc, SQL_HANDLE_STMT, statement());

    SQLSMALLINT columns = 0;
    connection_->check(SQLNumResultCols(statement(), &columns), SQL_HANDLE_STMT, statement());
    names_.clear();
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
        std::array<SQLCHAR, 256> name{};
        SQLSMALLINT nameLength = 0;
        connection_->check(SQLColAttribute(statement(), column, SQL_DESC_LABEL, name.data(),
                                           static_cast<SQLSMALLINT>(name.size()), &nameLength, nullptr),
                           SQL_HANDLE_STMT, statement());
        names_.emplace_back(reinterpret_cast<const char*>(name.data()));
    }
    fetch(true);
}

void Recordset::fetch(bool first)
{
    eof_ = true;
    if (names_.empty()) {
        setActive(false);
        return;
    }
    // Later rows come without a wait of that kind, and without a thread
    // hand-over for each.
    const SQLRETURN rc = first
                             ? odbc::waitFor([statement = statement_] { return SQLFetch(statement.get()); }, statement_)
                             : SQLFetch(statement());
    if (rc == SQL_NO_DATA) {
        setActive(false);
        return;
    }
    setActive(true);
    connection_->check(rc, SQL_HANDLE_STMT, statement());
    row_.resize(names_.size());
    for (std::size_t column = 0; column < names_.size(); ++column)
        readColumn(*connection_, statement(), static_cast<SQLUSMALLINT>(column + 1), chunk_, row_[column]);
    eof_ = false;
}

void Recordset::MoveNext()
{
    if (eof_)
        throw DatabaseError("HY109", 0, "Either BOF or EOF is True, or the current record has been deleted");
    fetch();
}

void Recordset::MoveFirst()
{
    if (!statement_)
        throw DatabaseError("HY010", 0, "Function sequence error");
    connection_->check(SQLFreeStmt(statement(), SQL_CLOSE), SQL_HANDLE_STMT, statement());
    setActive(false);
    open();
}

const std::string& Recordset::fieldName(int position) const
{
    if (position < 0 || position >= fieldCount())
        throw DatabaseError("07009", 0, "Invalid descriptor index");
    return names_[static_cast<std::size_t>(position)];
}

const Value& Recordset::field(int position) const
{
    if (eof_)
        throw DatabaseError("24000", 0, "Either BOF or EOF is True, or the current record has been deleted");
    if (position < 0 || position >= fieldCount())
        throw DatabaseError("07009", 0, "Invalid descriptor index");
    return row_[static_cast<std::size_t>(position)];
}

const Value& Recordset::field(std::string_view name) const
{
    const auto it = std::ranges::find_if(names_, [name](const std::string& n) { return equalIgnoringCase(n, name); });
    if (it == names_.end())
        throw DatabaseError("42S22", 0,
                            "Item cannot be found in the collection corresponding to the requested name or ordinal: " +
                                std::string(name));
    return field(static_cast<int>(it - names_.begin()));
}
