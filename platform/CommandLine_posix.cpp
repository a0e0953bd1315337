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

// The arguments of a text, and whether a quote is left open at its end.
struct Division {
    std::vector<std::string> arguments;
    bool quoteLeftOpen = false;
};

Division divide(const std::string& text)
{
    Division division;
    std::string current;
    bool begun = false; // a quote begins an argument, even one left empty
    bool inDouble = false;
    bool inSingle = false;
    int doubleQuotes = 0; // consecutive, not yet acted on
    const auto endArgument = [&] {
        if (begun)
            division.arguments.push_back(std::move(current));
        current.clear();
        begun = false;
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
            begun = true;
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
        if (inDouble) {
            current += c;
        } else if (c == '\'') {
            inSingle = true;
            begun = true;
        } else if (blank(c)) {
            endArgument();
        } else {
            current += c;
            begun = true;
        }
    }
    if (doubleQuotes == 1)
        inDouble = !inDouble;
    division.quoteLeftOpen = inDouble || inSingle;
    endArgument();
    return division;
}

} // namespace

std::vector<std::string> split(const std::string& text)
{
    return divide(text).arguments;
}

bool quoteLeftOpen(const std::string& text)
{
    return divide(text).quoteLeftOpen;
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
