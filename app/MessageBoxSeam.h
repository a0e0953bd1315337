#pragma once

#include <QString>

#include <functional>

class QWidget;

enum class MessageBoxIcon { Information, Question, Critical };
enum class MessageBoxButtons { Ok, YesNo };
enum class MessageBoxAnswer { Ok, Yes, No };

// One modal message box. Line breaks inside the prompt are CR LF.
struct MessageBoxRequest {
    QString prompt;
    QString title;
    MessageBoxIcon icon = MessageBoxIcon::Information;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    MessageBoxAnswer defaultButton = MessageBoxAnswer::Ok;
    // Behind "Show Details...", when not empty.
    QString details = {};
    // What "Show Report" does, when set, with the box shown (over which it
    // shows its own boxes), leaving the box open. Called only while the
    // box is shown: it may refer to what the caller holds for it.
    std::function<void(QWidget* box)> report = {};
    // The details as "Show Details..." shows them, when set: called as
    // `report` is, each time that button shows them, and shown in place of
    // `details` (it may read then what they need).
    std::function<QString(QWidget* box)> detailsWhenShown = {};

    // The same question: what the box says and asks. What it offers behind
    // its buttons (details, report) is compared by the tests that open them.
    friend bool operator==(const MessageBoxRequest& a, const MessageBoxRequest& b)
    {
        return a.prompt == b.prompt && a.title == b.title && a.icon == b.icon && a.buttons == b.buttons &&
               a.defaultButton == b.defaultButton;
    }
};

// Every box the window shows goes through one of these, which shows it over
// `parent` and returns the button pressed.
using MessageBoxSeam = std::function<MessageBoxAnswer(QWidget* parent, const MessageBoxRequest& request)>;

// The real one: a QMessageBox with exactly the request's properties.
MessageBoxAnswer showMessageBox(QWidget* parent, const MessageBoxRequest& request);
