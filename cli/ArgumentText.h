#pragma once

#include <QString>
#include <QStringList>

#include <string>

// Command-line arguments keep their bytes: an argument that is not text in
// the local 8-bit encoding is carried byte for byte (each such byte as a
// code point of its own, U+DC80 to U+DCFF) and given back unchanged, so a
// path or owner in any bytes reaches the file system and the statements as
// typed.
QStringList decodeArguments(int argc, const char* const* argv);
std::string argumentBytes(const QString& text);
