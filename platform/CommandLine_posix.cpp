#include "CommandLine.h"

#include <string_view>

namespace CommandLine {
namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool plain(const std::string& argument)
{
    return !argument.empty() && argument.find_first_of(" \t\n\r\v\f\"'") == std::string::npos;
}

} // namespace

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inDouble = false;
    bool inSingle = false;
    int doubleQuotes = 0; // consecutive, not yet acted on
    const auto endArgument = [&] {
        if (!current.empty())
            arguments.push_back(std::move(current));
        current.clear();
    };
    for (const char c : text) {
        if (inSingle) {
            if (c == '\'')
                inSingle = false;
            else
                current += c;
            continue;
        }
        if (c == '"') {
            if (++doubleQuotes == 3) {
                doubleQuotes = 0;
                current += '"';
            }
            continue;
        }
        // One double quote opens or closes a group; two in a row group nothing.
        if (doubleQuotes == 1)
            inDouble = !inDouble;
        doubleQuotes = 0;
        if (inDouble)
            current += c;
        else if (c == '\'')
            inSingle = true;
        else if (blank(c))
            endArgument();
        else
            current += c;
    }
    endArgument();
    return arguments;
}

std::string join(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty())
            text += ' ';
        if (plain(argument)) {
            text += argument;
            continue;
        }
        // Between single quotes everything is literal but the single quote,
        // which goes between double quotes of its own.
        text += '\'';
        for (const char c : argument) {
            if (c == '\'')
                text += "'\"'\"'";
            else
                text += c;
        }
        text += '\'';
    }
    return text;
}

} // namespace CommandLine
