#include "ColumnText.h"

#include "OdbcConnection.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace odbc {
namespace {

// The length of a piece the driver ended with a NUL: at most room bytes.
std::size_t pieceLength(const char* piece, std::size_t room) noexcept
{
    const void* nul = std::memchr(piece, '\0', room);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - piece) : room;
}

} // namespace

void readColumn(const Connection& connection, SQLHSTMT statement, SQLUSMALLINT column, std::vector<char>& chunk,
                Value& value)
{
    std::string& text = value ? *value : value.emplace();
    text.clear();
    const std::size_t room = chunk.size() - 1; // the driver ends each piece with a NUL
    // A piece with a warning (01004, truncated) may end before the buffer is
    // full: a driver that converts the text does not split a character. Such
    // a piece is kept whole until the next call: its length is then the
    // difference of the lengths remaining before and after it, as the driver
    // reports them; without both (SQL_NO_TOTAL) it ends at its NUL, and what
    // follows the NUL is stale.
    struct CutPiece {
        std::size_t start;
        std::size_t toNul;
        SQLLEN remaining;
    };
    std::optional<CutPiece> cut;
    const auto settle = [&](SQLLEN remainingAfter) {
        if (!cut)
            return;
        std::size_t length = cut->toNul;
        if (cut->remaining != SQL_NO_TOTAL && remainingAfter != SQL_NO_TOTAL && remainingAfter >= 0 &&
            remainingAfter <= cut->remaining) {
            const auto told = static_cast<std::size_t>(cut->remaining - remainingAfter);
            if (told >= cut->toNul && told <= room)
                length = told;
        }
        text.resize(cut->start + length);
        cut.reset();
    };
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(statement, column, SQL_C_CHAR, chunk.data(), static_cast<SQLLEN>(chunk.size()), &indicator);
        if (rc == SQL_NO_DATA) {
            settle(0);
            return;
        }
        connection.check(rc, SQL_HANDLE_STMT, statement);
        if (indicator == SQL_NULL_DATA) {
            value.reset();
            return;
        }
        settle(indicator);
        if (rc == SQL_SUCCESS && indicator != SQL_NO_TOTAL) {
            text.append(chunk.data(), std::min(static_cast<std::size_t>(indicator), room));
            return;
        }
        const std::size_t toNul = pieceLength(chunk.data(), room);
        // The last piece: it holds all that remained, or the driver says
        // nothing of its length.
        if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) <= toNul) {
            text.append(chunk.data(), static_cast<std::size_t>(indicator));
            return;
        }
        if (rc == SQL_SUCCESS) {
            text.append(chunk.data(), toNul);
            return;
        }
        cut = CutPiece{text.size(), toNul, indicator};
        text.append(chunk.data(), room);
    }
}

} // namespace odbc
