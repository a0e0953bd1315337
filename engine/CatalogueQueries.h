#pragma once

#include <string>

// The catalogue query that lists the CRM's tables for a database type
// ("Oracle" or "MS SQL", exact); the empty text for any other type.
std::string tableListQuery(const std::string& dbType);
