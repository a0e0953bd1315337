#include "ImportCommand.h"

#include "basRegistry.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace ImportCommand {
namespace {

bool sameLetters(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

std::string replaceAll(const std::string& text, std::string_view placeholder, const std::string& value)
{
    std::string result;
    result.reserve(text.size());
    auto from = text.begin();
    for (;;) {
        const auto found = std::search(from, text.end(), placeholder.begin(), placeholder.end(), sameLetters);
        result.append(from, found);
        if (found == text.end())
            return result;
        result += value;
        from = found + static_cast<std::ptrdiff_t>(placeholder.size());
    }
}

} // namespace

std::string expand(const std::string& commandTemplate, const std::string& qjDirectory, const std::string& outputFile,
                   const std::string& qvrDirectory)
{
    std::string command = replaceAll(commandTemplate, "%QJpath%", qjDirectory);
    command = replaceAll(command, "%QJBATCHpath%", qjBatchPath);
    command = replaceAll(command, "%OutputFile%", outputFile);
    return replaceAll(command, "%QVRDirectory%", qvrDirectory);
}

std::string qjDirectory()
{
    const std::string directory =
        basRegistry::GetRegistryValue(basRegistry::hkeyLocalMachine, "SOFTWARE\\Dunmarra", "QJDirectory");
    return directory == basRegistry::notFound ? std::string() : directory;
}

std::optional<std::string> build(const std::string& commandTemplate, const std::string& outputFile,
                                 const std::string& qvrDirectory)
{
    const std::string directory = qjDirectory();
    if (directory.empty())
        return std::nullopt;
    return expand(commandTemplate, directory, outputFile, qvrDirectory);
}

} // namespace ImportCommand
