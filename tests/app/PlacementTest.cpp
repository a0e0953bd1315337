// The real window on an X server of its own, framed and placed by openbox:
// centred frame and all, and left where the user drags it.
#include "OpenboxDisplay.h"
#include "WindowTest.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>

void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.width() << 'x' << rect.height() << '+' << rect.x() << '+' << rect.y();
}

void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}

namespace {

constexpr int didNotHang = 20000; // ms

// The window manager's frame around a client window as the X server has
// it, border included: the client's last ancestor below the root.
std::optional<QRect> frameOnServer(WId client)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closing(connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection) != 0) {
        return std::nullopt;
    }
    auto window = static_cast<xcb_window_t>(client);
    for (;;) {
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == tree->root) {
            break;
        }
        window = tree->parent;
    }
    if (window == static_cast<xcb_window_t>(client)) {
        return std::nullopt; // not framed (yet)
    }
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    if (!geometry) {
        return std::nullopt;
    }
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

QPoint offCentre(const QRect& frame, const QRect& area)
{
    return frame.center() - area.center();
}

class PlacementTest : public WindowTest {
protected:
    // Opens the window as the program does and waits for openbox to frame
    // it and for the frame to settle in the middle of the screen.
    QRect openCentred()
    {
        openWindow();
        showActive();
        const QRect area = window->screen()->availableGeometry();
        std::optional<QRect> frame;
        const bool centred = QTest::qWaitFor(
            [&] {
                frame = frameOnServer(window->winId());
                return frame && offCentre(*frame, area).manhattanLength() <= 2;
            },
            didNotHang);
        EXPECT_TRUE(frame.has_value()) << "openbox never framed the window";
        EXPECT_TRUE(centred) << "frame " << ::testing::PrintToString(frame.value_or(QRect())) << " on "
                             << ::testing::PrintToString(area) << ", off centre by "
                             << ::testing::PrintToString(offCentre(frame.value_or(QRect()), area));
        return frame.value_or(QRect());
    }

    // Runs xdotool, which acts through the X server's test extension as
    // the user's mouse does.
    static void xdotool(const QStringList& arguments)
    {
        QProcess xdotool;
        xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
        xdotool.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(xdotool.waitForFinished(didNotHang)) << "xdotool (package xdotool) did not run";
        ASSERT_EQ(xdotool.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(xdotool.exitCode(), 0);
    }

    static QStringList pointerTo(QPoint point)
    {
        return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
    }

    // Drags the frame by `moved` with the mouse from `grab` and lets go.
    // Openbox starts a move at the first motion past its threshold and
    // follows the pointer from the next: each step is waited for until the
    // frame has followed. A busy openbox may miss the press that starts the
    // move: a gesture that left the frame where it was is made again.
    void drag(QPoint grab, QPoint moved, const QRect& frame)
    {
        constexpr int steps = 4;
        const auto followed = [&](int i, int milliseconds) {
            return QTest::qWaitFor(
                [&] { return frameOnServer(window->winId()) == frame.translated(moved * i / steps); }, milliseconds);
        };
        for (int attempt = 1;; ++attempt) {
            xdotool(pointerTo(grab) << QStringLiteral("mousedown") << QStringLiteral("1")
                                    << pointerTo(grab + QPoint(12, 12)));
            xdotool(pointerTo(grab + moved / steps));
            if (followed(1, 3000))
                break;
            xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
            ASSERT_EQ(frameOnServer(window->winId()), frame) << "openbox moved the frame, but not with the pointer";
            ASSERT_LT(attempt, 3) << "openbox did not start a move on three presses of the title bar";
        }
        for (int i = 2; i <= steps; ++i) {
            xdotool(pointerTo(grab + moved * i / steps));
            ASSERT_TRUE(followed(i, didNotHang)) << "openbox did not move the frame with the pointer: "
                                                 << ::testing::PrintToString(frameOnServer(window->winId()));
        }
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
};

TEST_F(PlacementTest, TheFramedWindowIsCentredOnItsScreen)
{
    const QRect frame = openCentred();
    ASSERT_FALSE(frame.isEmpty());
    EXPECT_GT(frame.height(), window->height()) << "openbox drew no title bar";
    EXPECT_EQ(window->windowHandle()->frameGeometry(), frame) << "the window's idea of its frame is not the server's";
}

TEST_F(PlacementTest, TheFirstDragOfTheTitleBarLeavesTheWindowWhereItIsDropped)
{
    const QRect frame = openCentred();
    ASSERT_FALSE(frame.isEmpty());
    const int titleBar = window->geometry().top() - frame.top();
    ASSERT_GT(titleBar, 4) << "openbox drew no title bar";
    // Grabbed left of the middle of the title, clear of its buttons.
    const QPoint grab(frame.left() + frame.width() / 3, frame.top() + titleBar / 2);
    const QPoint moved(-160, 90);
    const QRect dropped = frame.translated(moved);

    drag(grab, moved, frame);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowHandle()->frameGeometry() == dropped; }, didNotHang))
        << "the window never learnt of the drag: frame "
        << ::testing::PrintToString(window->windowHandle()->frameGeometry());
    // Whatever the window asks for once it learns of the move reaches the
    // server through openbox; given the time, nothing comes.
    QTest::qWait(300);
    EXPECT_EQ(frameOnServer(window->winId()), dropped);
    EXPECT_EQ(window->windowHandle()->frameGeometry(), dropped);
}

} // namespace

// The X server and openbox come before the QApplication that connects to
// them, and go after it.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    const OpenboxDisplay display;
    if (!display.ready()) {
        std::fprintf(stderr, "no X display with openbox: %s\n", qPrintable(display.error()));
        return 1;
    }
    qputenv("DISPLAY", display.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QStandardPaths::setTestModeEnabled(true);
    const QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
