#pragma once

#include <stdexcept>
#include <string>

// A failure to open, write or close the import file. what() is the system's
// description ("No such file or directory", "No space left on device",
// "File already open", ...).
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
