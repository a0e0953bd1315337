#pragma once

#include <stdexcept>
#include <string>

// Every failure of the database layer: the SQLSTATE, the driver's native
// error code and the driver's message text.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(std::string sqlState, long nativeError, const std::string& message);

    const std::string& sqlState() const noexcept { return sqlState_; }
    long nativeError() const noexcept { return nativeError_; }
    // "SQLSTATE: message", without the line breaks a driver may end it with.
    std::string detail() const;

private:
    std::string sqlState_;
    long nativeError_;
};
