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

void redact(std::string& text, std::string_view secret, std::string_view mask, bool wholeWordsOnly)
{
    if (secret.empty())
        return;
    for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos)) {
        const auto end = pos + secret.size();
        const bool bounded = (pos == 0 || !isWordChar(text[pos - 1]))
            && (end == text.size() || !isWordChar(text[end]));
        if (wholeWordsOnly && !bounded) {
            pos = end;
            continue;
        }
        text.replace(pos, secret.size(), mask);
        pos += mask.size();
    }
}

[[noreturn]] void raise(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                        std::string_view userId, std::string_view password)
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
    redact(message, password, "********", false);
    redact(message, userId, "<user>", true);
    throw DatabaseError(firstState, firstNative, message);
}

} // namespace

bool succeeded(SQLRETURN rc) noexcept
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle)
{
    if (!succeeded(rc))
        raise(rc, handleType, handle, {}, {});
}

void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
           std::string_view userId, std::string_view password)
{
    if (!succeeded(rc))
        raise(rc, handleType, handle, userId, password);
}

} // namespace odbc
