#include "SystemText.h"

#include <windows.h>

std::string systemText(unsigned long code)
{
    char text[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, static_cast<DWORD>(sizeof text), nullptr);
    std::string description(text, length);
    while (!description.empty() &&
           (description.back() == '\n' || description.back() == '\r' || description.back() == ' '))
        description.pop_back();
    return description.empty() ? "Error " + std::to_string(code) : description;
}
