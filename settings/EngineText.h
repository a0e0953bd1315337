#pragma once

#include <QString>

#include <string>

// Texts cross from Qt to the engine in the system's 8-bit encoding (the ANSI
// code page on Windows), the bytes the import file and the ODBC calls carry.
std::string toEngine(const QString& text);
QString fromEngine(const std::string& text);
