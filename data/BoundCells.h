#pragma once

#include "OdbcApi.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace odbc {

// Every column of a result bound to a cell of its own, so a row comes with
// one SQLFetch; a value longer than its cell is read again with SQLGetData.
struct BoundCells {
    std::vector<char> bytes;
    std::vector<std::size_t> offsets; // of each column's cell in bytes
    std::vector<std::size_t> sizes;
    std::vector<SQLLEN> indicators;

    // Whether the fetched row's value of the column is a Null.
    bool null(std::size_t column) const noexcept { return indicators[column] == SQL_NULL_DATA; }
    // Whether it is whole in its cell: the driver told its length, and the
    // cell holds it and its NUL. The length counts every byte, a NUL inside
    // the text too.
    bool whole(std::size_t column) const noexcept
    {
        return indicators[column] >= 0 && static_cast<std::size_t>(indicators[column]) < sizes[column];
    }
    std::string_view text(std::size_t column) const noexcept
    {
        return {bytes.data() + offsets[column], static_cast<std::size_t>(indicators[column])};
    }
};

} // namespace odbc
