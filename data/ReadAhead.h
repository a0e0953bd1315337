#pragma once

#include "OdbcApi.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace odbc {

class Connection;
struct BoundCells;

// Rows of a result copied out of its bound cells, a few hundred at a time:
// the fetching thread fills one while the reader works on another, and they
// change hands a batch at a time, never a row at a time.
struct RowBatch {
    static constexpr std::size_t nullLength = static_cast<std::size_t>(-1);
    struct Slot {
        std::size_t offset;
        std::size_t length; // nullLength for a Null
    };
    std::vector<char> bytes; // the values of its rows, one after another
    std::vector<Slot> slots; // a row's columns, then the next row's
    std::size_t rows = 0;
    // No batch follows: the result ends after these rows, or `error` does.
    bool last = false;
    // What fetching the row after these threw.
    std::exception_ptr error;
};

// The rows after the current one of a statement, fetched by a thread of
// their own while the caller works on the batch it holds: a block of rows a
// fetch into cells of the thread's own where the connection reads long
// values of a block's rows (Connection::readsBlockColumns) and positioning
// works on the statement, else one row a fetch into the caller's cells. The statement, its
// cells and the batches are shared with that thread, so that one left to a
// call that does not end (see stop) frees nothing under it.
class ReadAhead {
public:
    ReadAhead(std::shared_ptr<const Connection> connection, std::shared_ptr<void> statement,
              std::shared_ptr<BoundCells> cells, std::size_t columns);
    // Stops the fetching thread (stop).
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Moves to the next row: false at the end of the result. What fetching
    // or reading a row threw is thrown once the rows before it are read.
    // Waits for the fetching thread as the thread's StopCheck has it.
    bool next();
    // Whether a row of a batch is current (none before the first next()).
    bool holdsRow() const noexcept { return held_ != nullptr; }
    // A value of the current row; no value for a Null. Valid until next().
    std::optional<std::string_view> text(std::size_t column) const noexcept
    {
        const RowBatch::Slot& slot = held_->slots[row_ * columns_ + column];
        if (slot.length == RowBatch::nullLength)
            return std::nullopt;
        return std::string_view(held_->bytes.data() + slot.offset, slot.length);
    }
    // A value of the row `rows` after the current one, when the batch holds
    // that row; none otherwise, or for a Null.
    std::optional<std::string_view> textAhead(std::size_t rows, std::size_t column) const noexcept
    {
        if (!held_ || row_ + rows >= held_->rows)
            return std::nullopt;
        const RowBatch::Slot& slot = held_->slots[(row_ + rows) * columns_ + column];
        if (slot.length == RowBatch::nullLength)
            return std::nullopt;
        return std::string_view(held_->bytes.data() + slot.offset, slot.length);
    }
    // Ends the fetching after the call under way. A call that does not end
    // within a short grace is cancelled, and at last left to end on its own
    // (counted by callsLeftRunning() until it does). Whether the thread has
    // ended: when not, the statement is still in use.
    bool stop() noexcept;

    // What the caller and the fetching thread share.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::size_t columns_;
    std::thread thread_;
    std::unique_ptr<RowBatch> held_;
    std::size_t row_ = 0;
};

} // namespace odbc
