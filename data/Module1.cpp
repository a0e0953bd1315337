/*
 * Holds three program-wide strings, empty at the start, and setters that overwrite two of them.
 */
#include "Module1.h"

namespace Module1 {

std::string strConnectString;
std::string strConnectStatus;
std::string strOutputFile;

void SetConnectString(const std::string& text)
{
    strConnectString = text;
}

void SetConnectStatus(const std::string& text)
{
    strConnectStatus = text;
}

} // namespace Module1
