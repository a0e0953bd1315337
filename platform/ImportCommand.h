#pragma once

#include <optional>
#include <string>

// The import command line for QJ's command processor, built from the user's
// template.
namespace ImportCommand {

inline constexpr const char* qjBatchPath = "\\QJ\\BIN\\QJBATCH.EXE";
inline constexpr const char* defaultTemplate =
    "%QJpath%%QJBATCHpath% /IMPORT INPUT=\"%OutputFile%\" QVR=%QVRDirectory%";

// Replaces "%QJpath%", "%QJBATCHpath%", "%OutputFile%" and "%QVRDirectory%",
// in this order, each in every occurrence and in any letter case, by its
// value inserted unchanged. A value is searched by the later placeholders,
// never by its own.
std::string expand(const std::string& commandTemplate, const std::string& qjDirectory, const std::string& outputFile,
                   const std::string& qvrDirectory);

// QJ's install directory: the value "QJDirectory" of HKEY_LOCAL_MACHINE\SOFTWARE\Dunmarra,
// or the empty text when it is missing, unreadable or empty.
std::string qjDirectory();

// The command line for this template: expanded with QJ's install directory,
// read afresh; nothing when the directory is not known.
std::optional<std::string> build(const std::string& commandTemplate, const std::string& outputFile,
                                 const std::string& qvrDirectory);

} // namespace ImportCommand
