#include "BoundCells.h"

namespace odbc {

void BoundCells::layOut(const std::vector<std::size_t>& cellSizes, std::size_t blockRows)
{
    rows = blockRows;
    sizes = cellSizes;
    offsets.resize(sizes.size());
    std::size_t total = 0;
    for (std::size_t c = 0; c < sizes.size(); ++c) {
        offsets[c] = total;
        total += sizes[c] * rows;
    }
    bytes.assign(total, '\0');
    indicators.assign(sizes.size() * rows, 0);
}

bool BoundCells::bind(SQLHSTMT statement)
{
    for (std::size_t c = 0; c < sizes.size(); ++c)
        if (!SQL_SUCCEEDED(SQLBindCol(statement, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR,
                                      bytes.data() + offsets[c], static_cast<SQLLEN>(sizes[c]),
                                      &indicators[c * rows]))) {
            SQLFreeStmt(statement, SQL_UNBIND);
            return false;
        }
    return true;
}

} // namespace odbc
