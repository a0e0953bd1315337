#pragma once

#include "Value.h"

#include <cstddef>
#include <optional>
#include <vector>

// All rows of a result, first index the column, second the row, both from 0.
// A RowTable always holds at least one row: "no rows" is the absence of a
// table (std::optional<RowTable> without a value), never an empty one.
class RowTable {
public:
    explicit RowTable(std::size_t columnCount) : columns_(columnCount) { }

    std::size_t columnCount() const noexcept { return columns_.size(); }
    std::size_t rowCount() const noexcept { return columns_.empty() ? 0 : columns_.front().size(); }
    const Value& operator()(std::size_t column, std::size_t row) const { return columns_.at(column).at(row); }

    void appendRow(std::vector<Value> row)
    {
        for (std::size_t c = 0; c < columns_.size(); ++c)
            columns_[c].push_back(std::move(row.at(c)));
    }

private:
    std::vector<std::vector<Value>> columns_;
};
