#pragma once

#include "EngineText.h"

#include <QString>

#include <string>

// The program's own title, also that of its message boxes without one.
inline const QString programTitle = QStringLiteral("Relvanta");

// Line breaks inside a message box's prompt.
inline const QString crlf = QStringLiteral("\r\n");

// A text from elsewhere (a driver's message, the system's description, a
// command line) made fit for a prompt: every line break, CR LF, LF or CR,
// becomes CR LF.
QString promptText(QString text);
QString promptText(const std::string& text);
