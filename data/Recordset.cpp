#include "Recordset.h"

#include "AsciiCase.h"
#include "BoundCells.h"
#include "ColumnText.h"
#include "DatabaseError.h"
#include "OdbcConnection.h"
#include "ReadAhead.h"
#include "StopCheck.h"

#include "OdbcApi.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace {

static_assert(std::is_same_v<SQLHSTMT, void*>, "Recordset.h holds the statement handle as a void*");
static_assert(std::is_same_v<SQLRETURN, short>, "Recordset.h takes a catalogue call's SQLRETURN as a short");

// The cell for a column of the given declared size: room for the usual value
// and its NUL; a longer one is read again whole.
std::size_t cellSize(SQLULEN columnSize)
{
    return std::clamp<std::size_t>(static_cast<std::size_t>(columnSize) + 1, 32, 1024);
}

// SQLExecDirect of the text. The explicit length (not SQL_NTS) makes an empty
// text an error, as it is for every database, instead of a statement without
// a result.
Recordset::StatementCall executeDirect(std::string sql)
{
    if (sql.size() > static_cast<std::size_t>(INT32_MAX))
        throw DatabaseError("HY090", 0, "Invalid string or buffer length");
    return [sql = std::move(sql)](void* statement) mutable {
        return SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(sql.data()), static_cast<SQLINTEGER>(sql.size()));
    };
}

} // namespace

Recordset::Recordset(std::shared_ptr<odbc::Connection> connection, std::string sql)
    : Recordset(std::move(connection), executeDirect(std::move(sql)))
{
}

Recordset::Recordset(std::shared_ptr<odbc::Connection> connection, StatementCall call)
    : connection_(std::move(connection)),
      execute_(std::move(call))
{
    if (!connection_ || !connection_->isOpen())
        throw DatabaseError("08003", 0, "Connection not open");
    try {
        statement_ = newStatement();
        chunk_.resize(odbc::columnChunkSize);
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
      execute_(std::move(other.execute_)),
      statement_(std::move(other.statement_)),
      chunk_(std::move(other.chunk_)),
      cells_(std::move(other.cells_)),
      names_(std::move(other.names_)),
      row_(std::move(other.row_)),
      rowCopied_(other.rowCopied_),
      ahead_(std::move(other.ahead_)),
      readingAhead_(other.readingAhead_),
      eof_(std::exchange(other.eof_, true)),
      active_(std::exchange(other.active_, false))
{
}

Recordset& Recordset::operator=(Recordset&& other) noexcept
{
    if (this != &other) {
        release();
        connection_ = std::move(other.connection_);
        execute_ = std::move(other.execute_);
        statement_ = std::move(other.statement_);
        chunk_ = std::move(other.chunk_);
        cells_ = std::move(other.cells_);
        names_ = std::move(other.names_);
        row_ = std::move(other.row_);
        rowCopied_ = other.rowCopied_;
        ahead_ = std::move(other.ahead_);
        readingAhead_ = other.readingAhead_;
        eof_ = std::exchange(other.eof_, true);
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

std::shared_ptr<void> Recordset::newStatement() const
{
    std::shared_ptr<void> statement(connection_->allocateStatement(),
                                    [connection = connection_](SQLHSTMT h) { SQLFreeHandle(SQL_HANDLE_STMT, h); });
    // Forward-only and read-only are the ODBC defaults; asking for them
    // explicitly fails on drivers that offer nothing else.
    SQLSetStmtAttr(statement.get(), SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(statement.get(), SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    return statement;
}

void Recordset::release() noexcept
{
    stopReadingAhead();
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
    const SQLRETURN rc =
        odbc::waitFor([statement = statement_, execute = execute_] { return execute(statement.get()); }, statement_);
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
    bindCells();
    fetch(true);
    if (readingAhead_)
        startReadingAhead();
}

void Recordset::bindCells()
{
    cells_.reset();
    if (!connection_->readsBoundColumns() || names_.empty())
        return;
    const std::size_t columns = names_.size();
    std::vector<std::size_t> sizes(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeCol(statement(), static_cast<SQLUSMALLINT>(c + 1), nullptr, 0, nullptr, nullptr,
                                          &size, nullptr, nullptr)))
            size = 0;
        sizes[c] = cellSize(size);
    }
    auto cells = std::make_shared<odbc::BoundCells>();
    cells->layOut(sizes, 1);
    if (!cells->bind(statement()))
        return;
    cells_ = std::move(cells);
}

// A bound value whole in its cell is taken from there; a longer one, or
// one whose length the driver does not tell, is read again from its start.
void Recordset::readCells()
{
    for (std::size_t c = 0; c < names_.size(); ++c) {
        Value& value = row_[c];
        if (cells_->null(c)) {
            value.reset();
        } else if (cells_->whole(c)) {
            std::string& text = value ? *value : value.emplace();
            text.assign(cells_->text(c));
        } else {
            odbc::readColumn(*connection_, statement(), static_cast<SQLUSMALLINT>(c + 1), chunk_, value);
        }
    }
}

void Recordset::fetch(bool first)
{
    eof_ = true;
    if (names_.empty()) {
        setActive(false);
        return;
    }
    // The first row's call owns the statement and the cells it fills. Later
    // rows come without a wait of that kind, and without a thread hand-over
    // for each.
    const SQLRETURN rc =
        first
            ? odbc::waitFor([statement = statement_, cells = cells_] { return SQLFetch(statement.get()); }, statement_)
            : SQLFetch(statement());
    if (rc == SQL_NO_DATA) {
        setActive(false);
        return;
    }
    setActive(true);
    connection_->check(rc, SQL_HANDLE_STMT, statement());
    row_.resize(names_.size());
    if (cells_) {
        readCells();
        eof_ = false;
        return;
    }
    for (std::size_t column = 0; column < names_.size(); ++column)
        odbc::readColumn(*connection_, statement(), static_cast<SQLUSMALLINT>(column + 1), chunk_, row_[column]);
    eof_ = false;
}

void Recordset::readAhead()
{
    readingAhead_ = true;
    startReadingAhead();
}

void Recordset::startReadingAhead()
{
    // Without bound cells every value is read with SQLGetData, which only
    // the current row offers.
    if (ahead_ || !cells_ || eof_)
        return;
    ahead_ = std::make_unique<odbc::ReadAhead>(connection_, statement_, cells_, names_.size());
}

bool Recordset::stopReadingAhead() noexcept
{
    const bool stopped = !ahead_ || ahead_->stop();
    ahead_.reset();
    return stopped;
}

void Recordset::MoveNext()
{
    if (eof_)
        throw DatabaseError("HY109", 0, "Either BOF or EOF is True, or the current record has been deleted");
    if (!ahead_) {
        fetch();
        return;
    }
    eof_ = true;
    rowCopied_ = false;
    if (ahead_->next()) {
        eof_ = false;
        return;
    }
    ahead_.reset();
    setActive(false);
}

void Recordset::MoveFirst()
{
    if (!statement_)
        throw DatabaseError("HY010", 0, "Function sequence error");
    if (stopReadingAhead()) {
        connection_->check(SQLFreeStmt(statement(), SQL_CLOSE), SQL_HANDLE_STMT, statement());
        SQLFreeStmt(statement(), SQL_UNBIND);
    } else {
        // The fetch left to its call keeps the statement; this runs anew.
        statement_ = newStatement();
    }
    cells_.reset();
    setActive(false);
    open();
}

const std::string& Recordset::fieldName(int position) const
{
    if (position < 0 || position >= fieldCount())
        throw DatabaseError("07009", 0, "Invalid descriptor index");
    return names_[static_cast<std::size_t>(position)];
}

void Recordset::checkPosition(int position) const
{
    if (eof_)
        throw DatabaseError("24000", 0, "Either BOF or EOF is True, or the current record has been deleted");
    if (position < 0 || position >= fieldCount())
        throw DatabaseError("07009", 0, "Invalid descriptor index");
}

const Value& Recordset::field(int position) const
{
    checkPosition(position);
    if (ahead_ && ahead_->holdsRow() && !rowCopied_) {
        row_.resize(names_.size());
        for (std::size_t c = 0; c < row_.size(); ++c) {
            const auto text = ahead_->text(c);
            if (!text)
                row_[c].reset();
            else if (row_[c])
                row_[c]->assign(*text);
            else
                row_[c].emplace(*text);
        }
        rowCopied_ = true;
    }
    return row_[static_cast<std::size_t>(position)];
}

std::optional<std::string_view> Recordset::text(int position) const
{
    checkPosition(position);
    if (ahead_ && ahead_->holdsRow())
        return ahead_->text(static_cast<std::size_t>(position));
    const Value& value = row_[static_cast<std::size_t>(position)];
    if (!value)
        return std::nullopt;
    return std::string_view(*value);
}

std::optional<std::string_view> Recordset::textAhead(int rows, int position) const noexcept
{
    if (!ahead_ || eof_ || rows < 1 || position < 0 || position >= fieldCount())
        return std::nullopt;
    return ahead_->textAhead(static_cast<std::size_t>(rows), static_cast<std::size_t>(position));
}

const Value& Recordset::field(std::string_view name) const
{
    const auto it =
        std::ranges::find_if(names_, [name](const std::string& n) { return equalIgnoringAsciiCase(n, name); });
    if (it == names_.end())
        throw DatabaseError("42S22", 0,
                            "Item cannot be found in the collection corresponding to the requested name or ordinal: " +
                                std::string(name));
    return field(static_cast<int>(it - names_.begin()));
}
