#pragma once

#include <string>

// Texts shared across the program: the data source name the next CData
// opens, the outcome of the latest connection attempt, and the import file
// of the current extraction run.
namespace Module1 {

extern std::string strConnectString;
extern std::string strConnectStatus;
extern std::string strOutputFile;

void SetConnectString(const std::string& text);
void SetConnectStatus(const std::string& text);

} // namespace Module1
