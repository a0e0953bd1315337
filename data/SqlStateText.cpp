#include "SqlStateText.h"

#include <array>
#include <string_view>
#include <utility>

std::string sqlStateText(const std::string& sqlState)
{
    // SQLSTATE classes of ISO/IEC 9075 and the ODBC driver manager's IM class.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 27> classes{{
        {"01", "Warning"},
        {"02", "No data"},
        {"07", "Dynamic SQL error"},
        {"08", "Connection exception"},
        {"0A", "Feature not supported"},
        {"21", "Cardinality violation"},
        {"22", "Data exception"},
        {"23", "Integrity constraint violation"},
        {"24", "Invalid cursor state"},
        {"25", "Invalid transaction state"},
        {"28", "Invalid user id or password"},
        {"34", "Invalid cursor name"},
        {"3C", "Ambiguous cursor name"},
        {"3D", "Invalid catalog name"},
        {"3F", "Invalid schema name"},
        {"40", "Transaction rollback"},
        {"42", "Syntax error or access violation"},
        {"44", "With check option violation"},
        {"53", "Insufficient resources"},
        {"54", "Program limit exceeded"},
        {"57", "Operator intervention"},
        {"58", "System error"},
        {"HY", "General error"},
        {"HZ", "Remote database access error"},
        {"IM", "ODBC driver manager error"},
        {"S0", "Base table or view error"},
        {"S1", "General error"},
    }};
    const std::string_view cls = std::string_view(sqlState).substr(0, 2);
    for (const auto& [code, text] : classes)
        if (code == cls)
            return std::string(text);
    return "Unknown database error";
}
