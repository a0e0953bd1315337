/*
 * Runs a private X display for tests: an Xvfb server with openbox as its window manager, both
 * writing logs into a temporary folder. The constructor works in a fixed order: the server starts
 * and names its display, openbox is started on that display, and a probe window then shows whether
 * openbox really manages windows. A step that fails leaves its reason in error_ and skips the
 * rest. The destructor ends both processes in the opposite order and copes with a setup that
 * stopped halfway.
 */
#include "OpenboxDisplay.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>

#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

// xcb replies are allocated with malloc() and belong to the caller. A null reply is fine here, as
// unique_ptr calls no deleter for it.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> owned(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}

// Started so that it ends with the test process, however that ends.
void endingWithUs(QProcess& process)
{
    // Runs in the child between fork and exec, and the setting outlasts the exec. It has to be
    // installed before start(). Linux ties the signal to the thread that started the child, so
    // that thread must live as long as the process is needed.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stop(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }
}

} // namespace

OpenboxDisplay::OpenboxDisplay()
{
    if (!folder_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    // The server picks a free display itself and says which on its
    // standard output.
    endingWithUs(server_);
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.setStandardErrorFile(folder_.filePath(QStringLiteral("Xvfb.log")));
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted()) {
        error_ = QStringLiteral("Xvfb did not start (package xvfb)");
        return;
    }
    // Waits for a whole line, since a first chunk might hold only part of the number. The loop
    // ends when 20 s pass without output or the server exits.
    while (!server_.canReadLine() && server_.waitForReadyRead(20000)) { }
    const QByteArray number = server_.readLine().trimmed();
    if (number.isEmpty()) {
        error_ = QStringLiteral("Xvfb named no display");
        return;
    }
    // A line "99" gives ":99", the form that DISPLAY and xcb_connect() take.
    display_ = ':' + number;

    // Openbox with its own settings folder: nothing of the developer's
    // configuration, and no autostart (that is openbox-session's).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config")));
    endingWithUs(manager_);
    manager_.setProcessEnvironment(environment);
    manager_.setProcessChannelMode(QProcess::MergedChannels);
    manager_.setStandardOutputFile(folder_.filePath(QStringLiteral("openbox.log")));
    manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!manager_.waitForStarted()) {
        error_ = QStringLiteral("openbox did not start (package openbox)");
        return;
    }
    if (!managed(20000)) {
        error_ = QStringLiteral("openbox did not take the display");
    }
}

OpenboxDisplay::~OpenboxDisplay()
{
    // Openbox is a client of the server, so it is ended while its display still exists.
    stop(manager_);
    stop(server_);
}

bool OpenboxDisplay::managed(int milliseconds) const
{
    xcb_connection_t* connection = xcb_connect(display_.constData(), nullptr);
    // xcb_connect() returns an object even when it fails, and that has to be released too, so the
    // guard comes before the error check.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closing(connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection) != 0) {
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t probe = xcb_generate_id(connection);
    // No attributes are set, so override-redirect stays off: a window manager would leave a window
    // with it unframed.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // Openbox announces itself before its event loop runs and drops the
    // requests that come in between: a window of ours, mapped again until
    // openbox frames it, proves that it manages windows.
    const QDeadlineTimer deadline(milliseconds);
    bool framed = false;
    while (!framed && !deadline.hasExpired() && manager_.state() == QProcess::Running) {
        xcb_map_window(connection, probe);
        // Waiting for the reply also sends the map request queued before it. Framing puts the
        // window inside one of openbox's own, so a parent other than the root is the proof. A
        // failed query gives null and counts as not framed yet.
        const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, probe), nullptr));
        framed = tree && tree->parent != screen->root;
        if (!framed) {
            QThread::msleep(50);
        }
    }
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    return framed;
}
