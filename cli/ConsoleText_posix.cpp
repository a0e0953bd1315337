#include "ConsoleText.h"

#include <string>

#include <unistd.h>

struct ConsoleText::Redirect { };

ConsoleText::ConsoleText() = default;

ConsoleText::~ConsoleText() = default;

void ConsoleText::write(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool ConsoleText::isTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}
