#pragma once

#include <stdexcept>

// The host asked the run to stop (its window is closing). The import file
// keeps what was written and is closed.
class RunStopped : public std::runtime_error {
public:
    RunStopped() : std::runtime_error("The extraction was stopped") {}
};
