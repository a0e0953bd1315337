#pragma once

#include <QString>
#include <QStringList>

#include <string>

// The program's arguments as text, program first; after the application
// object is made. On Windows they are read as UTF-16 from the process's
// command line (what Qt gives), so any text reaches the program whole. On
// POSIX they keep their bytes: an argument that is not text in the local
// 8-bit encoding is carried byte for byte (each such byte as a code point of
// its own, U+DC80 to U+DCFF) and given back unchanged, so a path or owner in
// any bytes reaches the file system and the statements as typed.
QStringList commandLineArguments(int argc, const char* const* argv);

// An argument as the engine takes it: an entry for the database and the
// import file (as toEngine), or a path or command line (as pathToEngine).
std::string argumentBytes(const QString& text);
std::string argumentPath(const QString& text);
