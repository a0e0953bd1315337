#pragma once

#include <stdexcept>

// The host asked the run to stop (its window is closing, a signal came). The
// import file is left as it was.
class RunStopped : public std::runtime_error {
public:
    RunStopped() : std::runtime_error("The extraction was stopped") { }
};
