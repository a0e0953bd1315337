#pragma once

#include <optional>
#include <string>
#include <vector>

// The import command line for QJ's command processor, built from the user's
// template.
namespace ImportCommand {

inline constexpr const char* qjBatchPath = "\\QJ\\BIN\\QJBATCH.EXE";
inline constexpr const char* defaultTemplate =
    "%QJpath%%QJBATCHpath% /IMPORT INPUT=\"%OutputFile%\" QVR=%QVRDirectory%";

// The template's arguments: the template divided by this system's rules
// (CommandLine::split), and then in each argument "%QJpath%",
// "%QJBATCHpath%", "%OutputFile%" and "%QVRDirectory%" replaced, in this
// order, each in every occurrence and in any letter case, by its value
// unchanged. A value stays inside the argument where its placeholder stands
// and is never searched for placeholders. An argument that only empty
// values fill stays, empty, in its place. A template whose quote is left
// open (CommandLine::quoteLeftOpen) is for the caller to refuse.
std::vector<std::string> expand(const std::string& commandTemplate, const std::string& qjDirectory,
                                const std::string& outputFile, const std::string& qvrDirectory);

// QJ's install directory: the value "QJDirectory" of HKEY_LOCAL_MACHINE\SOFTWARE\Dunmarra,
// or the empty text when it is missing, unreadable or empty.
std::string qjDirectory();

// The arguments for this template: expanded with QJ's install directory,
// read afresh; nothing when the directory is not known.
std::optional<std::vector<std::string>> build(const std::string& commandTemplate, const std::string& outputFile,
                                              const std::string& qvrDirectory);

} // namespace ImportCommand
