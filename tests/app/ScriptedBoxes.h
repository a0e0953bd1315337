#pragma once

#include "MessageBoxSeam.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

// The message-box seam of a test: records every box and gives the answers
// the test has queued. A box nobody expected fails the test and gets its
// default button, so a test never waits on a dialog.
class ScriptedBoxes {
public:
    void answer(MessageBoxAnswer next) { answers_.push_back(next); }
    const std::vector<MessageBoxRequest>& shown() const noexcept { return shown_; }
    // Runs while each box is up, before it is answered.
    void whileShown(std::function<void(const MessageBoxRequest&)> look) { look_ = std::move(look); }

    MessageBoxSeam seam()
    {
        return [this](QWidget*, const MessageBoxRequest& request) {
            shown_.push_back(request);
            if (look_) {
                look_(request);
            }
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
    std::function<void(const MessageBoxRequest&)> look_;
};
