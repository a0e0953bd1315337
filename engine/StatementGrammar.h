#pragma once

#include <string_view>

// The parts of the import file's statements, for the writer and for those
// who read a file back. Every line ends with CR LF; a statement ends with an
// empty line.
//
//   CREATE REL relation              CREATE PK alias.owner.table
//   CHI alias.owner.child              COLS (objid);
//   PAR alias.owner.parent
//   (objid = column);              or, for a focus join,
//                                    (objid = pointer_column,
//                                    type_id = type_column);
namespace StatementGrammar {
inline constexpr std::string_view relationKeyword = "CREATE REL ";
inline constexpr std::string_view primaryKeyKeyword = "CREATE PK ";
inline constexpr std::string_view childPrefix = "CHI ";
inline constexpr std::string_view parentPrefix = "PAR ";
inline constexpr std::string_view joinOpen = "(objid = ";
inline constexpr std::string_view focusJoinBreak = ",";
inline constexpr std::string_view typeEquals = " = ";
inline constexpr std::string_view joinClose = ");";
inline constexpr std::string_view primaryKeyColumns = "  COLS (objid);";
inline constexpr std::string_view lineEnd = "\r\n";
} // namespace StatementGrammar
