#include "FileError.h"

std::string aboutFile(std::string text, const std::string& path)
{
    // Windows ends its sentences with a full stop.
    if (text.ends_with('.'))
        text.pop_back();
    return text + ": " + path;
}
