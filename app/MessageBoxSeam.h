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
    // Behind "Show Details...": none when empty.
    QString detailedText = QString();

    friend bool operator==(const MessageBoxRequest&, const MessageBoxRequest&) = default;
};

// Every box the window shows goes through one of these, which shows it over
// `parent` and returns the button pressed.
using MessageBoxSeam = std::function<MessageBoxAnswer(QWidget* parent, const MessageBoxRequest& request)>;

// The real one: a QMessageBox with exactly the request's properties.
MessageBoxAnswer showMessageBox(QWidget* parent, const MessageBoxRequest& request);
