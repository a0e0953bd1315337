#pragma once

#include <functional>
#include <string>

// Shows a message to the user: an information box with prompt and title in
// the window, with the details (the driver's own words, say) behind its
// "Show Details..."; a line on standard error without a title.
using MessageSink =
    std::function<void(const std::string& prompt, const std::string& title, const std::string& details)>;
