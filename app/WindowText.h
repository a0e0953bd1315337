#pragma once

#include "EngineText.h"

#include <QString>

#include <string>
#include <vector>

// The program's own title, also that of its message boxes without one.
inline const QString programTitle = QStringLiteral("Relvanta");

// Line breaks inside a message box's prompt.
inline const QString crlf = QStringLiteral("\r\n");

// A text from elsewhere (a driver's message, the system's description, a
// command line) made fit for a prompt: every line break, CR LF, LF or CR,
// becomes CR LF.
QString promptText(QString text);
QString promptText(const std::string& text);

// The status texts the window writes of its own.
namespace StatusText {
inline const QString ready = QStringLiteral("Ready...");
inline const QString connecting = QStringLiteral("Connecting...");
inline const QString extracting = QStringLiteral("Extracting...");
inline const QString primaryKeys = QStringLiteral("Primary keys...");
inline const QString finished = QStringLiteral("Finished Extraction...");
inline const QString failed = QStringLiteral("Extraction Failed...");
} // namespace StatusText

// A status text and the panel (1 to 3) that shows it.
struct PanelText {
    int panel;
    QString text;
};

// Every status text of the window's own, with the connection's two outcomes
// for a data source of a typical name: the texts the status bar's font must
// fit whole.
std::vector<PanelText> ownStatusTexts();
