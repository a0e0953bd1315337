#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// An X server of the test process's own (Xvfb, on the first free display)
// with openbox managing its windows, as a desktop frames and places them.
// Both are stopped when it goes. Made before the QApplication, which then
// connects to display().
class OpenboxDisplay {
public:
    OpenboxDisplay();
    ~OpenboxDisplay();
    OpenboxDisplay(const OpenboxDisplay&) = delete;
    OpenboxDisplay& operator=(const OpenboxDisplay&) = delete;

    // False, with the reason in error(), when the server or the window
    // manager did not come up.
    bool ready() const noexcept { return error_.isEmpty(); }
    const QString& error() const noexcept { return error_; }
    // ":<number>", for DISPLAY.
    const QByteArray& display() const noexcept { return display_; }

private:
    // Whether openbox manages the display's windows within `milliseconds`.
    bool managed(int milliseconds) const;

    QTemporaryDir folder_;
    QProcess server_;
    QProcess manager_;
    QByteArray display_;
    QString error_;
};
