#pragma once

#include <QString>

#include <string>

// Where texts cross between Qt and the engine, the one place that converts
// them. Two kinds:
//
// Entries that go to the ODBC driver and into the import file (the data
// source, user, password, database type, table owner, DB alias) cross in the
// system's 8-bit encoding (the ANSI code page on Windows): the bytes those
// calls and the file carry.
std::string toEngine(const QString& text);
// The engine's messages for the user. On Windows they mix UTF-8 (paths,
// command lines, the system's words) and the ANSI code page (a driver's
// message, an owner): UTF-8 when the text is valid UTF-8, else ANSI.
QString fromEngine(const std::string& text);

// Paths and command lines (the output file, the import command line, the
// QVR directory) cross as UTF-8 on Windows, where the file system, registry
// and process start take UTF-16, so any name Windows accepts survives; as
// the file system's own bytes elsewhere.
std::string pathToEngine(const QString& path);
QString pathFromEngine(const std::string& path);
