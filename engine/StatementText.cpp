#include "StatementText.h"

const char* statementBreak(std::string_view text) noexcept
{
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return "holds a line break, which would split";
    if (text.find('\0') != std::string_view::npos)
        return "holds a NUL byte, which would cut";
    return nullptr;
}

std::string shownOnOneLine(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\r':
            shown += "\\r";
            break;
        case '\n':
            shown += "\\n";
            break;
        case '\0':
            shown += "\\0";
            break;
        default:
            shown += c;
        }
    }
    return shown;
}
