#pragma once

#include <array>
#include <string_view>

// The database types a run knows, each with its own table list
// (CatalogueQueries.h), in the order the window lists them: a type's place
// in `databaseTypes` is the number the settings save for it.
namespace DatabaseType {
inline constexpr std::string_view oracle = "Oracle";
inline constexpr std::string_view msSql = "MS SQL";
} // namespace DatabaseType

inline constexpr std::array<std::string_view, 2> databaseTypes{DatabaseType::oracle, DatabaseType::msSql};
