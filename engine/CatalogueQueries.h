#pragma once

#include <optional>
#include <string>

// The catalogue query that lists the CRM's tables for a database type
// ("Oracle" or "MS SQL", exact); the empty text for any other type.
std::string tableListQuery(const std::string& dbType);

// The schema that query selects, as the catalogue functions take it: the
// owner SA on Oracle; none on MS SQL, whose query lists the connected
// database's tables of every schema.
std::optional<std::string> tableListSchema(const std::string& dbType);
