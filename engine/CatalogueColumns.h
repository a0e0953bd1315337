#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CData;

// A column of a listed table, as the catalogue gives it (SQLColumns).
struct CatalogueColumn {
    enum class Nullable { No, Yes, Unknown };

    std::string name;                          // COLUMN_NAME
    std::string typeName;                      // TYPE_NAME: the database's own
    std::int32_t dataType = 0;                 // DATA_TYPE: the ODBC SQL type
    std::optional<std::int32_t> size;          // COLUMN_SIZE
    std::optional<std::int32_t> decimalDigits; // DECIMAL_DIGITS
    Nullable nullable = Nullable::Unknown;     // NULLABLE
    // Its place among the table's columns, from 1, in the catalogue's order
    // (ODBC's is ORDINAL_POSITION's).
    std::int32_t position = 0;

    // Whether it holds whole numbers only: an integer type, or a numeric or
    // decimal one without a fraction (Oracle's NUMBER(n)).
    bool integer() const noexcept;
    // The digits after the point of a numeric or decimal type (NUMBER(12,2):
    // 2); none for another type, whose DECIMAL_DIGITS mean something else.
    std::optional<std::int32_t> scale() const noexcept;
};

// The columns of one listed table.
struct TableColumns {
    std::string table;  // as the table list names it
    std::string schema; // TABLE_SCHEM, empty when the catalogue has none
    std::vector<CatalogueColumn> columns;

    // The column of that name, as the database compares names: ASCII
    // letters in any case; none when the table has no such column.
    const CatalogueColumn* find(std::string_view name) const noexcept;
};

// The columns of the listed tables, read after the dictionary for a check
// or a report (never for an ordinary run).
struct CatalogueColumns {
    enum class State {
        NotRead,     // not asked for
        Unavailable, // asked for, and none could be read: `unavailable` says why
        Read,
    };
    State state = State::NotRead;
    std::string unavailable;
    // The schema the table list selects, as the columns were asked for:
    // "SA" on Oracle; empty for the connected database (MS SQL).
    std::string schema;
    // Read: the listed tables the catalogue gave columns for, in the table
    // list's order, and those it gave none for.
    std::vector<TableColumns> tables;
    std::vector<std::string> notGiven;

    // The columns of a listed table by name, ASCII case ignored; none when
    // the catalogue gave none.
    const TableColumns* find(std::string_view table) const;
    // Builds the lookup of find(); after `tables` is complete.
    void index();

private:
    std::unordered_map<std::string, std::size_t> byName_; // upper-cased
};

// Reads the columns of `tables` (the table list) through SQLColumns on the
// engine's connection, in the schema the table list of `dbType` selects:
// the whole schema in one call, or one table a call where the driver takes
// no table pattern. A driver without SQLColumns, a failure of it and a
// catalogue that gives no column of any listed table leave the columns
// Unavailable. `pump` runs between the rows and calls; a stop passes on as
// it throws (odbc::CallStopped from a call that waits).
CatalogueColumns readCatalogueColumns(CData& data, const std::string& dbType, const std::vector<std::string>& tables,
                                      const std::function<void()>& pump);
