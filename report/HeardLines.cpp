#include "HeardLines.h"

#include <exception>
#include <utility>

namespace {

// A block is handed over at this size; so many wait at the most.
constexpr std::size_t blockSize = 1 << 20;
constexpr std::size_t blocksWaiting = 4;

} // namespace

HeardLines::HeardLines(std::function<void(std::string_view)> line) : line_(std::move(line))
{
    // No list grows while blocks change hands.
    waiting_.reserve(blocksWaiting);
    spare_.reserve(blocksWaiting);
    thread_ = std::thread([this] { work(); });
}

HeardLines::~HeardLines()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void HeardLines::hear(std::string_view lines) noexcept
{
    if (!failure_.empty())
        return;
    try {
        incoming_.append(lines);
        if (incoming_.size() >= blockSize) {
            std::unique_lock lock(mutex_);
            handOver(lock);
        }
    } catch (const std::exception& e) {
        failure_ = e.what();
        incoming_ = {};
    }
}

void HeardLines::handOver(std::unique_lock<std::mutex>& lock)
{
    changed_.wait(lock, [this] { return waiting_.size() < blocksWaiting; });
    waiting_.push_back(std::move(incoming_));
    incoming_ = {};
    if (!spare_.empty()) {
        incoming_ = std::move(spare_.back());
        spare_.pop_back();
    }
    changed_.notify_all();
}

std::string HeardLines::drain()
{
    std::unique_lock lock(mutex_);
    if (!incoming_.empty() && failure_.empty())
        handOver(lock);
    changed_.wait(lock, [this] { return waiting_.empty() && !busy_; });
    return failure_;
}

void HeardLines::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_)
            return;
        std::string block = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        busy_ = true;
        lock.unlock();
        for (std::string_view rest = block; !rest.empty();) {
            const auto end = rest.find("\r\n");
            line_(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        }
        block.clear();
        lock.lock();
        busy_ = false;
        if (spare_.size() < blocksWaiting)
            spare_.push_back(std::move(block));
        changed_.notify_all();
    }
}
