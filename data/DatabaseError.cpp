#include "DatabaseError.h"

#include <utility>

DatabaseError::DatabaseError(std::string sqlState, long nativeError, const std::string& message)
    : std::runtime_error(message),
      sqlState_(std::move(sqlState)),
      nativeError_(nativeError)
{
}
