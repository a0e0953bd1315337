/*
 * Carries the driver's message in the base class, with its state and native code beside it.
 */
#include "DatabaseError.h"

#include <utility>

DatabaseError::DatabaseError(std::string sqlState, long nativeError, const std::string& message)
    : std::runtime_error(message),
      sqlState_(std::move(sqlState)),
      nativeError_(nativeError)
{
}

std::string DatabaseError::detail() const
{
    std::string text = what();
    // For a text of nothing but blanks the search gives npos, and npos + 1 wraps to 0, so
    // everything is erased.
    text.erase(text.find_last_not_of("\r\n \t") + 1);
    return sqlState_ + ": " + text;
}
