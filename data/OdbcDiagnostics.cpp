#include "OdbcDiagnostics.h"

#include "DatabaseError.h"

#include "OdbcApi.h"

#include <cctype>
#include <string>

namespace odbc {
namespace {

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Masks every occurrence of the password that stands as a token of its own:
// on each side either a character that cannot continue a word is next to it,
// or the password's own edge character is not one. So a short password masks
// where it is quoted or stands alone, and never inside other words ("e" does
// not make "user" into "us********r").
void mask(std::string& text, std::string_view password)
{
    if (password.empty())
        return;
    static constexpr std::string_view shown = "********";
    const bool wordStart = isWordChar(password.front());
    const bool wordEnd = isWordChar(password.back());
    for (auto pos = text.find(password); pos != std::string::npos; pos = text.find(password, pos)) {
        const auto end = pos + password.size();
        const bool startsToken = !wordStart || pos == 0 || !isWordChar(text[pos - 1]);
        const bool endsToken = !wordEnd || end == text.size() || !isWordChar(text[end]);
        if (!startsToken || !endsToken) {
            ++pos; // an overlapping occurrence may still stand alone
            continue;
        }
        text.replace(pos, password.size(), shown);
        pos += shown.size();
    }
}

DatabaseError diagnostics(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view password)
{
    std::string firstState;
    SQLINTEGER firstNative = 0;
    std::string message;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[SQL_MAX_MESSAGE_LENGTH] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN diag = SQLGetDiagRec(handleType, handle, record, state, &native, text,
                                             static_cast<SQLSMALLINT>(sizeof text), &length);
        if (!succeeded(diag))
            break;
        if (record == 1) {
            firstState = reinterpret_cast<const char*>(state);
            firstNative = native;
        }
        if (!message.empty())
            message += '\n';
        message += reinterpret_cast<const char*>(text);
    }
    if (firstState.empty()) {
        firstState = "HY000";
        message = rc == SQL_INVALID_HANDLE ? "Invalid ODBC handle" : "General error";
    }
    mask(message, password);
    return DatabaseError(firstState, firstNative, message);
}

} // namespace

bool succeeded(SQLRETURN rc) noexcept
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view password)
{
    if (!succeeded(rc))
        throw diagnostics(rc, handleType, handle, password);
}

void checkOptional(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view password)
{
    if (succeeded(rc))
        return;
    DatabaseError error = diagnostics(rc, handleType, handle, password);
    if (error.sqlState() != "HYC00")
        throw error;
}

} // namespace odbc
