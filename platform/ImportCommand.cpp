#include "ImportCommand.h"

#include "AsciiCase.h"
#include "CommandLine.h"
#include "basRegistry.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ImportCommand {
namespace {

bool sameLetters(char a, char b)
{
    return asciiUpper(a) == asciiUpper(b);
}

// An argument as pieces of the template's own text, which placeholders are
// searched in, and of inserted values, which they never are.
struct Piece {
    std::string text;
    bool value = false;
};

void replaceAll(std::vector<Piece>& pieces, std::string_view placeholder, const std::string& value)
{
    std::vector<Piece> result;
    for (Piece& piece : pieces) {
        if (piece.value) {
            result.push_back(std::move(piece));
            continue;
        }
        const std::string& text = piece.text;
        auto from = text.begin();
        for (;;) {
            const auto found = std::search(from, text.end(), placeholder.begin(), placeholder.end(), sameLetters);
            result.push_back({std::string(from, found), false});
            if (found == text.end())
                break;
            result.push_back({value, true});
            from = found + static_cast<std::ptrdiff_t>(placeholder.size());
        }
    }
    pieces = std::move(result);
}

} // namespace

std::vector<std::string> expand(const std::string& commandTemplate, const std::string& qjDirectory,
                                const std::string& outputFile, const std::string& qvrDirectory)
{
    const std::array<std::pair<std::string_view, const std::string>, 4> values = {{
        {"%QJpath%", qjDirectory},
        {"%QJBATCHpath%", qjBatchPath},
        {"%OutputFile%", outputFile},
        {"%QVRDirectory%", qvrDirectory},
    }};
    std::vector<std::string> arguments;
    for (const std::string& word : CommandLine::split(commandTemplate)) {
        std::vector<Piece> pieces{{word, false}};
        for (const auto& [placeholder, value] : values)
            replaceAll(pieces, placeholder, value);
        std::string argument;
        for (const Piece& piece : pieces)
            argument += piece.text;
        // Kept when empty, so that no other argument takes its place.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string qjDirectory()
{
    const std::string directory =
        basRegistry::GetRegistryValue(basRegistry::hkeyLocalMachine, "SOFTWARE\\Dunmarra", "QJDirectory");
    return directory == basRegistry::notFound ? std::string() : directory;
}

std::optional<std::vector<std::string>> build(const std::string& commandTemplate, const std::string& outputFile,
                                              const std::string& qvrDirectory)
{
    const std::string directory = qjDirectory();
    if (directory.empty())
        return std::nullopt;
    return expand(commandTemplate, directory, outputFile, qvrDirectory);
}

} // namespace ImportCommand
