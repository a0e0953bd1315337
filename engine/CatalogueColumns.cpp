#include "CatalogueColumns.h"

#include "AsciiCase.h"
#include "CData.h"
#include "CatalogueQueries.h"
#include "ColumnSearch.h"
#include "DatabaseError.h"
#include "StopCheck.h"
#include "ValueConversion.h"

#include "OdbcApi.h"

#include <algorithm>
#include <utility>

namespace {

std::optional<std::int32_t> number(std::optional<std::string_view> cell)
{
    if (!cell)
        return std::nullopt;
    try {
        return toInt32(cell);
    } catch (const DatabaseError&) {
        return std::nullopt;
    }
}

// The longest start that every name shares.
std::string_view sharedStart(const std::vector<std::string>& names)
{
    if (names.empty())
        return {};
    std::string_view start = names.front();
    for (const std::string& name : names) {
        const auto differs = std::ranges::mismatch(start, name).in1;
        start = start.substr(0, static_cast<std::size_t>(differs - start.begin()));
    }
    return start;
}

// Takes the rows of SQLColumns' results for the listed tables: those of the
// first schema that has the table, each table's columns in their order.
class ColumnRows {
public:
    explicit ColumnRows(const std::vector<std::string>& tables) : columns_(tables.size())
    {
        for (std::size_t i = 0; i < tables.size(); ++i) {
            columns_[i].table = tables[i];
            listed_.try_emplace(asciiUpper(tables[i]), i);
        }
    }

    void take(Recordset rs, const std::function<void()>& pump)
    {
        using namespace odbc::SqlColumnsColumn;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            pump();
            const auto place = listed_.find(asciiUpper(toTextView(rs.text(table_name))));
            if (place == listed_.end())
                continue;
            TableColumns& table = columns_[place->second];
            const std::string_view schema = rs.text(table_schem).value_or(std::string_view());
            if (table.columns.empty())
                table.schema = schema;
            else if (table.schema != schema)
                continue;
            CatalogueColumn& column = table.columns.emplace_back();
            column.name = toTextView(rs.text(column_name));
            column.typeName = rs.text(type_name).value_or(std::string_view());
            column.dataType = number(rs.text(data_type)).value_or(0);
            column.size = number(rs.text(column_size));
            column.decimalDigits = number(rs.text(decimal_digits));
            switch (number(rs.text(nullable)).value_or(SQL_NULLABLE_UNKNOWN)) {
            case SQL_NO_NULLS:
                column.nullable = CatalogueColumn::Nullable::No;
                break;
            case SQL_NULLABLE:
                column.nullable = CatalogueColumn::Nullable::Yes;
                break;
            default:
                break;
            }
            column.position = static_cast<std::int32_t>(table.columns.size());
        }
    }

    bool any() const
    {
        return std::ranges::any_of(columns_, [](const TableColumns& t) { return !t.columns.empty(); });
    }

    void into(CatalogueColumns& read) &&
    {
        for (TableColumns& table : columns_) {
            if (table.columns.empty())
                read.notGiven.push_back(std::move(table.table));
            else
                read.tables.push_back(std::move(table));
        }
        read.index();
    }

private:
    std::vector<TableColumns> columns_; // in the table list's order
    std::unordered_map<std::string, std::size_t> listed_;
};

} // namespace

bool CatalogueColumn::integer() const noexcept
{
    switch (dataType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return true;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return decimalDigits.value_or(-1) == 0;
    default:
        return false;
    }
}

std::optional<std::int32_t> CatalogueColumn::scale() const noexcept
{
    return dataType == SQL_NUMERIC || dataType == SQL_DECIMAL ? decimalDigits : std::nullopt;
}

const CatalogueColumn* TableColumns::find(std::string_view name) const noexcept
{
    const auto found = std::ranges::find_if(
        columns, [name](const CatalogueColumn& c) { return equalIgnoringAsciiCase(c.name, name); });
    return found == columns.end() ? nullptr : &*found;
}

const TableColumns* CatalogueColumns::find(std::string_view table) const
{
    const auto found = byName_.find(asciiUpper(table));
    return found == byName_.end() ? nullptr : &tables[found->second];
}

void CatalogueColumns::index()
{
    byName_.clear();
    for (std::size_t i = 0; i < tables.size(); ++i)
        byName_.try_emplace(asciiUpper(tables[i].table), i);
}

CatalogueColumns readCatalogueColumns(CData& data, const std::string& dbType, const std::vector<std::string>& tables,
                                      const std::function<void()>& pump)
{
    CatalogueColumns read;
    read.state = CatalogueColumns::State::Unavailable;
    const std::optional<std::string> schema = tableListSchema(dbType);
    read.schema = schema.value_or(std::string());
    const odbc::ColumnSearch search = data.columnSearch();
    if (!search.offered) {
        read.unavailable = "The driver does not offer SQLColumns";
        return read;
    }
    const std::optional<std::string> schemaArgument = schema ? std::optional(search.literal(*schema)) : std::nullopt;
    const auto columnsOf = [&](const std::string& pattern) {
        return data.Columns(schemaArgument, pattern, search.patterns);
    };
    ColumnRows rows(tables);
    std::optional<DatabaseError> failed;
    try {
        // The whole schema where the names are patterns: those that start
        // as every listed name does.
        std::size_t next = 0; // the first table left to read alone
        if (search.patterns) {
            try {
                rows.take(columnsOf(search.literal(sharedStart(tables)) + "%"), pump);
                next = tables.size();
            } catch (const odbc::CallStopped&) {
                throw;
            } catch (const DatabaseError& e) {
                failed = e;
                rows = ColumnRows(tables); // none of a result cut short
            }
        }
        // A driver that takes no table pattern finds a table by its name.
        if (!rows.any() && !tables.empty()) {
            rows.take(columnsOf(search.literal(tables.front())), pump);
            next = rows.any() || !search.patterns ? 1 : tables.size();
        }
        for (; next < tables.size(); ++next) {
            pump();
            rows.take(columnsOf(search.literal(tables[next])), pump);
        }
    } catch (const odbc::CallStopped&) {
        throw;
    } catch (const DatabaseError& e) {
        read.unavailable = "SQLColumns failed: " + e.detail();
        return read;
    }
    if (!rows.any()) {
        read.unavailable = failed ? "SQLColumns failed: " + failed->detail()
                                  : "The catalogue gives no column of the " + std::to_string(tables.size()) +
                                        " listed tables" +
                                        (schema ? " of the owner " + *schema : " in the connected database");
        return read;
    }
    read.state = CatalogueColumns::State::Read;
    std::move(rows).into(read);
    return read;
}
