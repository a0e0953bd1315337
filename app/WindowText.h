#pragma once

#include <QString>

#include <string>

// The program's own title, also that of its message boxes without one.
inline const QString programTitle = QStringLiteral("Relvanta");

// Line breaks inside a message box's prompt.
inline const QString crlf = QStringLiteral("\r\n");

// Texts cross between the window and the engine in the system's 8-bit
// encoding (the ANSI code page on Windows): the bytes of the ODBC calls, the
// import file and the import command line.
inline std::string toEngine(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

inline QString fromEngine(const std::string& text)
{
    return QString::fromLocal8Bit(text);
}

// A text from elsewhere (a driver's message, the system's description, a
// command line) made fit for a prompt: every line break, CR LF, LF or CR,
// becomes CR LF.
QString promptText(QString text);
QString promptText(const std::string& text);
