#pragma once

#include "OdbcApi.h"

#include <memory>

namespace odbc {

// The ODBC environment handle (ODBC 3 behaviour). One is shared by every
// connection of the process and freed after the last of them.
class Environment {
public:
    static std::shared_ptr<Environment> shared();

    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    SQLHENV handle() const noexcept { return handle_; }

private:
    SQLHENV handle_ = SQL_NULL_HENV;
};

} // namespace odbc
