#pragma once

#include "MessageBoxSeam.h"
#include "Printers.h"
#include "ScriptedBoxes.h"
#include "TestStore.h"
#include "frmMain.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// What a real QMessageBox showed.
struct RealBox {
    QString prompt;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    const QWidget* parent = nullptr;
};

// Acts on the real QMessageBox once it is the modal widget, during its
// exec(), after noting what it shows; the test checks that it ran.
class ModalBoxHandler {
public:
    explicit ModalBoxHandler(std::function<void(QMessageBox&)> act);
    bool fired() const noexcept { return fired_; }
    const RealBox& shown() const noexcept { return shown_; }

private:
    std::function<void(QMessageBox&)> act_;
    QTimer timer_;
    bool fired_ = false;
    RealBox shown_;
};

// Each test builds its own windows over its own store and leaves no
// top-level widget behind.
class WindowTest : public ::testing::Test {
protected:
    void TearDown() override;

    // A new window over the test's store, answering boxes through `boxes`
    // (or through real QMessageBoxes when told so); replaces the previous
    // window.
    frmMain& openWindow();
    frmMain& openWindowWithRealBoxes();
    void closeWindow() { window.reset(); }

    // The control of the current window by object name; fails the test when
    // there is none.
    template <typename Widget>
    Widget* control(const char* name) const
    {
        auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << "no control " << name;
        return widget;
    }

    // Shows the window and waits until it is active, as the user sees it.
    void showActive();

    // Presses a button of the current window with the mouse.
    void click(const char* name) const;

    TestStore store;
    ScriptedBoxes boxes;
    std::unique_ptr<frmMain> window;
};
