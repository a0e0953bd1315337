#include "CommandLine.h"

#include "WideText.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace CommandLine {
namespace {

struct LocalBlockFree {
    void operator()(LPWSTR* block) const noexcept { LocalFree(block); }
};

bool needsQuotes(const std::string& argument, std::string_view special)
{
    return argument.empty() || argument.find_first_of(special) != std::string::npos;
}

// The program name is read up to the next blank, or between double quotes
// with backslashes literal; a path cannot hold a double quote.
std::string programText(const std::string& program)
{
    return needsQuotes(program, " \t") ? '"' + program + '"' : program;
}

// As the C runtime reads an argument: 2n backslashes before a double quote
// stand for n and the quote groups, 2n + 1 stand for n and a literal quote;
// backslashes elsewhere are literal.
std::string argumentText(const std::string& argument)
{
    if (!needsQuotes(argument, " \t\n\v\""))
        return argument;
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            text.append(2 * backslashes + 1, '\\');
        else
            text.append(backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, '\\');
    text += '"';
    return text;
}

// The text as CommandLineToArgvW is given it, or none when it is not UTF-8.
std::optional<std::wstring> prepared(const std::string& text)
{
    auto wide = wideFromUtf8(text);
    if (!wide)
        return std::nullopt;
    // The template field's lines are joined by line breaks.
    std::replace_if(
        wide->begin(), wide->end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
    // CommandLineToArgvW gives the program's own path for an empty text, and
    // an empty program name for a text that begins with a blank.
    wide->erase(0, wide->find_first_not_of(L" \t"));
    return wide;
}

// CommandLineToArgvW's division of a prepared text that is not empty.
std::optional<std::vector<std::wstring>> divided(const std::wstring& text)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalBlockFree> words(CommandLineToArgvW(text.c_str(), &count));
    if (!words)
        return std::nullopt;
    return std::vector<std::wstring>(words.get(), words.get() + count);
}

} // namespace

std::vector<std::string> split(const std::string& text)
{
    const auto wide = prepared(text);
    // Not UTF-8: kept whole, so that starting it fails with the system's word.
    if (!wide)
        return {text};
    if (wide->empty())
        return {};
    const auto words = divided(*wide);
    if (!words)
        return {text};
    std::vector<std::string> arguments;
    for (const std::wstring& word : *words)
        arguments.push_back(utf8FromWide(word));
    return arguments;
}

bool quoteLeftOpen(const std::string& text)
{
    const auto wide = prepared(text);
    if (!wide || wide->empty())
        return false;
    // Asked of the system's own division: a word added after a blank joins
    // the last argument when its quote is still open, and is an argument of
    // its own when it is not.
    const auto words = divided(*wide);
    const auto probed = divided(*wide + L" x");
    return words && probed && probed->size() == words->size();
}

std::string join(const std::vector<std::string>& arguments)
{
    std::string text;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += i == 0 ? programText(arguments[i]) : argumentText(arguments[i]);
    }
    return text;
}

} // namespace CommandLine
