#pragma once

#include "MessageBoxSeam.h"
#include "Printers.h"
#include "TestStore.h"
#include "frmMain.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

// The message-box seam of a test: records every box and gives the answers
// the test has queued. A box nobody expected fails the test and gets its
// default button, so a test never waits on a dialog.
class ScriptedBoxes {
public:
    void answer(MessageBoxAnswer next) { answers_.push_back(next); }
    const std::vector<MessageBoxRequest>& shown() const noexcept { return shown_; }

    MessageBoxSeam seam()
    {
        return [this](QWidget*, const MessageBoxRequest& request) {
            shown_.push_back(request);
            if (answers_.empty()) {
                ADD_FAILURE() << "unexpected message box: " << ::testing::PrintToString(request);
                return request.defaultButton;
            }
            const MessageBoxAnswer next = answers_.front();
            answers_.pop_front();
            return next;
        };
    }

private:
    std::deque<MessageBoxAnswer> answers_;
    std::vector<MessageBoxRequest> shown_;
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

    TestStore store;
    ScriptedBoxes boxes;
    std::unique_ptr<frmMain> window;
};
