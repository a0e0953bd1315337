#include "ReadAhead.h"

#include "BoundCells.h"
#include "ColumnText.h"
#include "OdbcConnection.h"
#include "StopCheck.h"
#include "Value.h"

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

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<RowBatch>> filled; // in the order of their rows
    std::vector<std::unique_ptr<RowBatch>> spare;
    std::atomic<bool> stopping{false};
    bool finished = false; // the thread's last call has returned
};

namespace {

// Appends the fetched row to the batch. A value whole in its cell is taken
// from there; a longer one, or one whose length the driver does not tell, is
// read again from its start, before the next fetch moves on.
void copyRow(ReadAhead::Shared& s, RowBatch& batch)
{
    const BoundCells& cells = *s.cells;
    const std::size_t first = batch.slots.size();
    batch.slots.resize(first + s.columns);
    for (std::size_t c = 0; c < s.columns; ++c) {
        RowBatch::Slot& slot = batch.slots[first + c];
        std::optional<std::string_view> text;
        if (cells.whole(c)) {
            text = cells.text(c);
        } else if (!cells.null(c)) {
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

// Fills the batch with the next rows; whether more may follow it. A failure
// ends the batch after the rows before it.
bool fill(ReadAhead::Shared& s, RowBatch& batch)
{
    const SQLHSTMT statement = s.statement.get();
    while (batch.rows < rowsPerBatch && batch.bytes.size() < bytesPerBatch) {
        if (s.stopping)
            return false;
        const SQLRETURN rc = SQLFetch(statement);
        if (rc == SQL_NO_DATA)
            return false;
        try {
            s.connection->check(rc, SQL_HANDLE_STMT, statement);
            copyRow(s, batch);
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
