#pragma once

#include <functional>
#include <string>
#include <string_view>

// The lines an output slot writes, handed one by one to `line` as they are
// heard, on the writer's thread. A line the block heard does not end waits
// for the next block, or for drain().
class HeardLines {
public:
    explicit HeardLines(std::function<void(std::string_view)> line);

    // Whole lines, each ending in CR LF (but perhaps the last).
    void hear(std::string_view lines) noexcept;
    // Hands the line not ended yet; why lines were lost (memory), or empty.
    std::string drain();

private:
    std::function<void(std::string_view)> line_;
    std::string partial_; // the start of a line not ended yet
    std::string failure_;
};
