#pragma once

#include "OdbcApi.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace odbc {

// Every column of a result bound to cells of its own, so rows come with one
// SQLFetch: one row, or a block of `rows` bound column-wise (a column's
// cells one after another); a value longer than its cell is read again with
// SQLGetData.
struct BoundCells {
    std::vector<char> bytes;
    std::vector<std::size_t> offsets; // of each column's first cell in bytes
    std::vector<std::size_t> sizes;   // of each of its cells
    std::vector<SQLLEN> indicators;   // a column's rows, then the next column's
    std::size_t rows = 1;

    // Lays out cells of the given sizes for so many rows.
    void layOut(const std::vector<std::size_t>& cellSizes, std::size_t blockRows);
    // Binds each column to its cells as text; false, with every column
    // unbound, where the driver refuses one.
    bool bind(SQLHSTMT statement);

    SQLLEN indicator(std::size_t column, std::size_t row) const noexcept { return indicators[column * rows + row]; }
    // Whether the fetched row's value of the column is a Null.
    bool null(std::size_t column, std::size_t row = 0) const noexcept
    {
        return indicator(column, row) == SQL_NULL_DATA;
    }
    // Whether it is whole in its cell: the driver told its length, and the
    // cell holds it and its NUL. The length counts every byte, a NUL inside
    // the text too.
    bool whole(std::size_t column, std::size_t row = 0) const noexcept
    {
        return indicator(column, row) >= 0 && static_cast<std::size_t>(indicator(column, row)) < sizes[column];
    }
    std::string_view text(std::size_t column, std::size_t row = 0) const noexcept
    {
        return {bytes.data() + offsets[column] + row * sizes[column], static_cast<std::size_t>(indicator(column, row))};
    }
};

} // namespace odbc
