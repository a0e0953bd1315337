#pragma once

#include <functional>
#include <string>

// Shows a message to the user: an information box with prompt and title in
// the window, a line on standard error without one.
using MessageSink = std::function<void(const std::string& prompt, const std::string& title)>;
