#include "ReadAhead.h"

#include "BoundCells.h"
#include "ColumnText.h"
#include "OdbcConnection.h"
#include "StopCheck.h"
#include "Value.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>

namespace odbc {
namespace {

using namespace std::chrono_literals;

// A batch ends at so many rows, or once its values take so many bytes: a
// hand-over costs a wake-up, a batch costs memory three times over.
constexpr std::size_t rowsPerBatch = 256;
constexpr std::size_t bytesPerBatch = 256 * 1024;
// One the caller holds, one waiting for it, one being filled.
constexpr std::size_t batches = 3;
// How long a stopped fetch is given to end before it is cancelled.
constexpr auto fetchGrace = 200ms;
// A block of rows fetched at once holds at most so many rows, and its cells
// at most about so many bytes.
constexpr std::size_t rowsPerBlock = 256;
constexpr std::size_t bytesPerBlock = 1024 * 1024;

} // namespace

// The fetching thread keeps it when it is left to a call that does not end.
struct ReadAhead::Shared {
    std::shared_ptr<const Connection> connection;
    std::shared_ptr<void> statement;
    std::shared_ptr<BoundCells> cells;
    std::size_t columns = 0;
    // The fetching thread's own: SQLGetData's buffer and a long value.
    std::vector<char> chunk;
    Value longValue;
    // Where the driver supports it, the rows come a block at a time into
    // cells of the thread's own: the block's row status, how many it holds,
    // and the next one to copy.
    bool blocks = false;
    BoundCells block;
    std::vector<SQLUSMALLINT> rowStatus;
    SQLULEN blockRows = 0;
    std::size_t blockRow = 0;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<RowBatch>> filled; // in the order of their rows
    std::vector<std::unique_ptr<RowBatch>> spare;
    std::atomic<bool> stopping{false};
    bool finished = false; // the thread's last call has returned
};

namespace {

void setAttribute(SQLHSTMT statement, SQLINTEGER attribute, SQLULEN value, bool& ok)
{
    ok = ok && SQL_SUCCEEDED(SQLSetStmtAttr(statement, attribute, reinterpret_cast<SQLPOINTER>(value), 0));
}

void setPointer(SQLHSTMT statement, SQLINTEGER attribute, void* value, bool& ok)
{
    ok = ok && SQL_SUCCEEDED(SQLSetStmtAttr(statement, attribute, value, 0));
}

// Back to one row a fetch, into the caller's cells.
void fetchSingleRows(ReadAhead::Shared& s)
{
    // Each attribute as a statement has it before, whatever the others do.
    const SQLHSTMT statement = s.statement.get();
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    s.cells->bind(statement);
    s.blocks = false;
}

// Binds the columns to blocks of rows, where the driver reads a long value
// of any row of a block once SQLSetPos has made it current, and positioning
// works on this cursor (tried on the current row); otherwise, or where the
// driver refuses a step, rows stay one a fetch.
void fetchBlocks(ReadAhead::Shared& s)
{
    const SQLHSTMT statement = s.statement.get();
    if (!s.connection->readsBlockColumns() || !SQL_SUCCEEDED(SQLSetPos(statement, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE)))
        return;
    std::size_t rowBytes = 0;
    for (const std::size_t size : s.cells->sizes)
        rowBytes += size;
    const std::size_t rows =
        std::clamp<std::size_t>(bytesPerBlock / std::max<std::size_t>(rowBytes, 1), 1, rowsPerBlock);
    if (rows < 2)
        return;
    s.block.layOut(s.cells->sizes, rows);
    s.rowStatus.assign(rows, SQL_ROW_NOROW);
    s.blocks = true;
    bool ok = true;
    setAttribute(statement, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, ok);
    setPointer(statement, SQL_ATTR_ROW_STATUS_PTR, s.rowStatus.data(), ok);
    setPointer(statement, SQL_ATTR_ROWS_FETCHED_PTR, &s.blockRows, ok);
    ok = ok && s.block.bind(statement);
    setAttribute(statement, SQL_ATTR_ROW_ARRAY_SIZE, rows, ok);
    if (!ok)
        fetchSingleRows(s);
}

// Appends a fetched row to the batch: the row fetched, or one of a block. A
// value whole in its cell is taken from there; a longer one, or one whose
// length the driver does not tell, is read again from its start, before the
// next fetch moves on (a row of a block made current first).
void copyRow(ReadAhead::Shared& s, RowBatch& batch, const BoundCells& cells, std::size_t row)
{
    const std::size_t first = batch.slots.size();
    batch.slots.resize(first + s.columns);
    bool positioned = !s.blocks;
    for (std::size_t c = 0; c < s.columns; ++c) {
        RowBatch::Slot& slot = batch.slots[first + c];
        std::optional<std::string_view> text;
        if (cells.whole(c, row)) {
            text = cells.text(c, row);
        } else if (!cells.null(c, row)) {
            if (!positioned) {
                s.connection->check(
                    SQLSetPos(s.statement.get(), static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
                    SQL_HANDLE_STMT, s.statement.get());
                positioned = true;
            }
            readColumn(*s.connection, s.statement.get(), static_cast<SQLUSMALLINT>(c + 1), s.chunk, s.longValue);
            if (s.longValue)
                text = *s.longValue;
        }
        if (!text) {
            slot = {0, RowBatch::nullLength};
            continue;
        }
        slot = {batch.bytes.size(), text->size()};
        batch.bytes.insert(batch.bytes.end(), text->begin(), text->end());
    }
}

// Copies the next row to the batch, fetching it (or its block) first;
// false at the end of the result.
bool nextRow(ReadAhead::Shared& s, RowBatch& batch)
{
    const SQLHSTMT statement = s.statement.get();
    if (!s.blocks) {
        const SQLRETURN rc = SQLFetch(statement);
        if (rc == SQL_NO_DATA)
            return false;
        s.connection->check(rc, SQL_HANDLE_STMT, statement);
        copyRow(s, batch, *s.cells, 0);
        return true;
    }
    if (s.blockRow >= s.blockRows) {
        s.blockRows = 0;
        s.blockRow = 0;
        const SQLRETURN rc = SQLFetch(statement);
        if (rc == SQL_NO_DATA)
            return false;
        s.connection->check(rc, SQL_HANDLE_STMT, statement);
    }
    if (s.blockRow >= s.blockRows)
        return false;
    const std::size_t row = s.blockRow++;
    switch (s.rowStatus[row]) {
    case SQL_ROW_NOROW:
        s.blockRows = s.blockRow;
        return false;
    case SQL_ROW_ERROR:
        // The row's failure is among the block's diagnostics.
        s.connection->check(SQL_ERROR, SQL_HANDLE_STMT, statement);
        return false;
    default:
        copyRow(s, batch, s.block, row);
        return true;
    }
}

// Fills the batch with the next rows; whether more may follow it. A failure
// ends the batch after the rows before it.
bool fill(ReadAhead::Shared& s, RowBatch& batch)
{
    while (batch.rows < rowsPerBatch && batch.bytes.size() < bytesPerBatch) {
        if (s.stopping)
            return false;
        try {
            if (!nextRow(s, batch))
                return false;
        } catch (...) {
            batch.slots.resize(batch.rows * s.columns); // a row read in part is no row
            batch.error = std::current_exception();
            return false;
        }
        ++batch.rows;
    }
    return true;
}

// The fetching thread: fills the spare batches in turn until the result
// ends, a fetch fails or the caller stops it.
void fetchRows(ReadAhead::Shared& s)
{
    fetchBlocks(s);
    for (bool more = true; more;) {
        std::unique_ptr<RowBatch> batch;
        {
            std::unique_lock lock(s.mutex);
            s.changed.wait(lock, [&] { return s.stopping || !s.spare.empty(); });
            if (s.stopping)
                break;
            batch = std::move(s.spare.back());
            s.spare.pop_back();
        }
        batch->rows = 0;
        batch->slots.clear();
        if (batch->bytes.capacity() > 4 * bytesPerBatch)
            batch->bytes = {}; // not kept for ever after a batch of long values
        batch->bytes.clear();
        more = fill(s, *batch);
        batch->last = !more;
        const std::lock_guard lock(s.mutex);
        s.filled.push_back(std::move(batch));
        s.changed.notify_all();
    }
    // The statement may run again, for rows one at a time.
    if (s.blocks)
        fetchSingleRows(s);
    const std::lock_guard lock(s.mutex);
    s.finished = true;
    s.changed.notify_all();
}

} // namespace

ReadAhead::ReadAhead(std::shared_ptr<const Connection> connection, std::shared_ptr<void> statement,
                     std::shared_ptr<BoundCells> cells, std::size_t columns)
    : shared_(std::make_shared<Shared>()),
      columns_(columns)
{
    Shared& s = *shared_;
    s.connection = std::move(connection);
    s.statement = std::move(statement);
    s.cells = std::move(cells);
    s.columns = columns;
    s.chunk.resize(columnChunkSize);
    // Every batch made here: none is allocated, and no vector grows, while
    // they change hands.
    s.filled.reserve(batches);
    s.spare.reserve(batches);
    for (std::size_t i = 0; i < batches; ++i) {
        auto batch = std::make_unique<RowBatch>();
        batch->slots.reserve(rowsPerBatch * columns);
        batch->bytes.reserve(bytesPerBatch);
        s.spare.push_back(std::move(batch));
    }
    thread_ = startHelper([shared = shared_] { fetchRows(*shared); });
}

ReadAhead::~ReadAhead()
{
    stop();
}

bool ReadAhead::next()
{
    if (held_ && ++row_ < held_->rows)
        return true;
    for (;;) {
        if (held_ && held_->last) {
            stop(); // the thread is on its way out
            if (held_->error)
                std::rethrow_exception(held_->error);
            return false;
        }
        std::unique_lock lock(shared_->mutex);
        if (held_) {
            shared_->spare.push_back(std::move(held_));
            shared_->changed.notify_all();
        }
        waitUntil(lock, shared_->changed, [this] { return !shared_->filled.empty(); });
        held_ = std::move(shared_->filled.front());
        shared_->filled.erase(shared_->filled.begin());
        row_ = 0;
        if (held_->rows > 0)
            return true;
    }
}

bool ReadAhead::stop() noexcept
{
    if (!thread_.joinable())
        return true;
    bool ended = false;
    try {
        std::unique_lock lock(shared_->mutex);
        shared_->stopping = true;
        shared_->changed.notify_all();
        const auto finished = [this] { return shared_->finished; };
        ended = shared_->changed.wait_for(lock, fetchGrace, finished) ||
                cancelForAMoment(shared_->statement, lock, shared_->changed, finished);
    } catch (...) {
        // The lock failed: the call is left to end on its own.
    }
    if (ended)
        thread_.join(); // only its way out is left
    else
        thread_.detach();
    return ended;
}

} // namespace odbc
