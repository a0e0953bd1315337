#include "StatementText.h"

const char* statementBreak(std::string_view text) noexcept
{
    // One pass over the text: a line break is told before a NUL wherever each is.
    bool nul = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n')
            return "holds a line break, which would split";
        nul = nul || c == '\0';
    }
    return nul ? "holds a NUL byte, which would cut" : nullptr;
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
