#pragma once

#include <string>
#include <string_view>

// Appends `text` as a JSON string that is safe inside an HTML script element:
// '<', '>' and '&' are escaped as well as quotes, backslashes and control
// characters, so no name can end the element or open a comment. Bytes that
// are not UTF-8 are taken as Latin-1, so that every byte shows and two names
// never become one.
void appendJsonString(std::string& out, std::string_view text);
