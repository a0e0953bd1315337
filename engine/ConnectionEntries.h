#pragma once

#include <string>

// The entries an engine is created from, as they stood at the verification.
struct ConnectionEntries {
    std::string dsn;
    std::string uid;
    std::string pwd;
    std::string dbType; // "Oracle", "MS SQL", or anything else (no table list)
    std::string owner;  // table owner, as typed
};
