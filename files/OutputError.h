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

// A failure to write a file in place that left it other than it was: what it
// held could not be put back. what() says where that is kept, and the new
// content.
class FileNotPutBack : public OutputError {
public:
    using OutputError::OutputError;
};
