#pragma once

#include <string>
#include <string_view>

// Every line of the import file is one part of one statement, so a text that
// goes into a statement must not hold CR or LF (it would split the statement
// and could add one of its own) or NUL (which cuts it where it is read).

// What the text holds and what it would do ("holds a line break, which
// would split"), for the caller to end with what it would do it to; nullptr
// when the text can go into a statement.
const char* statementBreak(std::string_view text) noexcept;

// The text as a message shows it, on one line: CR, LF and NUL as \r, \n, \0.
std::string shownOnOneLine(std::string_view text);
