#include "HeardLines.h"

#include <exception>
#include <utility>

HeardLines::HeardLines(std::function<void(std::string_view)> line) : line_(std::move(line)) { }

void HeardLines::hear(std::string_view lines) noexcept
{
    if (!failure_.empty())
        return;
    try {
        std::string_view rest = lines;
        if (!partial_.empty()) {
            const auto end = rest.find("\r\n");
            partial_.append(rest.substr(0, end));
            if (end == std::string_view::npos)
                return;
            line_(partial_);
            partial_.clear();
            rest.remove_prefix(end + 2);
        }
        for (auto end = rest.find("\r\n"); end != std::string_view::npos; end = rest.find("\r\n")) {
            line_(rest.substr(0, end));
            rest.remove_prefix(end + 2);
        }
        partial_.assign(rest);
    } catch (const std::exception& e) {
        failure_ = e.what();
        partial_ = {};
    }
}

std::string HeardLines::drain()
{
    if (!partial_.empty() && failure_.empty())
        line_(std::exchange(partial_, {}));
    return failure_;
}
