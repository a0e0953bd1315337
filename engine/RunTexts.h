#pragma once

#include <optional>

// Texts that the window and the command line both show for the checks and
// failures of a verification, an extraction run and its import.
namespace RunTexts {

inline constexpr char noDatabaseType[] = "You must select a Database Type";
inline constexpr char noTableOwner[] = "You must specify a table owner.";
inline constexpr char noDBAlias[] = "You must specify a DB Alias.";
inline constexpr char writeTestFailed[] = "Encountered the following error when trying to write schema file:";
inline constexpr char extractionFailed[] = "The schema extraction did not finish:";
inline constexpr char fileNotChanged[] = "The file was not changed.";
inline constexpr char noFileWritten[] = "No file was written.";
inline constexpr char fileNotPutBack[] = "The file is not as it was: what it held is kept where it says above.";
inline constexpr char writtenIncomplete[] = "What was written there is incomplete and will not be imported.";
inline constexpr char notSaved[] = "Not saved: ";
inline constexpr char stopped[] = "Stopped: the file was not changed.";
inline constexpr char noTableList[] = "The table list could not be read, so neither the primary keys nor the "
                                      "many-to-many tables can be written: ";
inline constexpr char emptyTableList[] = "The table list is empty: the login may lack the right to read the catalogue";
inline constexpr char noQJDirectory[] = "Could not find QJBATCH.EXE file for import.";
inline constexpr char importNotStarted[] = "Could not start the import command:";
inline constexpr char emptyImportCommand[] = "The import command line is empty, so no import was started.";
// Followed by the template as typed.
inline constexpr char unclosedQuote[] = "The import command line has an unclosed quote:";

// Why no import starts with this command (none when QJ's directory is not
// known), or nullptr when it can start.
template <typename Command>
const char* importRefusal(const std::optional<Command>& command)
{
    if (!command)
        return noQJDirectory;
    if (command->empty())
        return emptyImportCommand;
    return nullptr;
}

} // namespace RunTexts
