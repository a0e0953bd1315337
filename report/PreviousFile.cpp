#include "PreviousFile.h"

#include "StatementLines.h"

#include <chrono>
#include <exception>
#include <utility>

namespace {

// How often a wait asks whether to go on.
constexpr std::chrono::milliseconds askEvery{10};

// A statement read back further than this beyond the one before is sought,
// not read up to.
constexpr std::uint64_t seekBeyond = 1 << 16;

} // namespace

PreviousFile::PreviousFile(const std::string& path) : file_(path) { }

void PreviousFile::start()
{
    if (started_ || !file_.isOpen())
        return;
    // Set before the thread starts: whoever sees it read sees it started.
    started_ = true;
    try {
        reader_ = std::jthread([this](std::stop_token stop) { index(std::move(stop)); });
    } catch (...) {
        started_ = false;
        throw;
    }
}

ReadBlock PreviousFile::fileBlocks()
{
    return [this](char* into, std::size_t size) { return file_.read(into, size); };
}

PreviousFile::~PreviousFile()
{
    close();
}

void PreviousFile::index(std::stop_token stop) noexcept
{
    Outcome outcome = Outcome::Foreign;
    try {
        StatementLines lines;
        std::uint64_t first = 0;
        const LinesRead ended = readImportLines(
            fileBlocks(), file_.size(), [&stop] { return stop.stop_requested(); },
            [&](std::string_view text, std::uint64_t at) {
                return StatementLines::follow(
                    lines.line(text), [&] { first = at; }, [&] { statements_.add(lines.hash(), first); });
            });
        if (ended == LinesRead::Whole) {
            if (lines.finish())
                statements_.add(lines.hash(), first);
            statements_.seal();
            outcome = Outcome::Statements;
        } else if (ended == LinesRead::Short) {
            outcome = Outcome::Changed;
        }
    } catch (const std::exception& e) {
        outcome = Outcome::Failed;
        try {
            failure_ = e.what();
        } catch (...) {
        }
    }
    if (outcome != Outcome::Statements)
        statements_ = {};
    outcome_ = outcome;
    {
        const std::lock_guard lock(mutex_);
        read_.store(true, std::memory_order_release);
    }
    ended_.notify_all();
}

bool PreviousFile::wait(const std::function<bool()>& keepWaiting)
{
    start();
    std::unique_lock lock(mutex_);
    while (!ended_.wait_for(lock, askEvery, [this] { return read(); })) {
        if (keepWaiting) {
            lock.unlock();
            const bool goOn = keepWaiting();
            lock.lock();
            if (!goOn)
                return false;
        }
    }
    lock.unlock();
    if (reader_.joinable())
        reader_.join();
    return true;
}

bool PreviousFile::readUnmatched(const std::function<void(std::string_view, bool, std::uint32_t)>& removed)
{
    const std::vector<PreviousStatements::Unmatched> unmatched = statements_.unmatched();
    // In the order of the file, read on from one to the next or sought where
    // they lie apart; each must be there whole, as it was when indexed.
    std::size_t next = 0;
    while (next < unmatched.size()) {
        const std::uint64_t from = unmatched[next].position;
        if (from >= file_.size() || !file_.seek(from))
            return false;
        enum class State { Between, Within, Sought, Changed } state = State::Between;
        StatementLines lines;
        std::string name;
        const auto ended = [&] {
            const auto& statement = unmatched[next++];
            if (lines.hash() != statement.hash)
                return state = State::Changed;
            removed(name, lines.primaryKey(), statement.copies);
            const bool near = next < unmatched.size() && unmatched[next].position - statement.position <= seekBeyond;
            return state = near ? State::Between : State::Sought;
        };
        const auto changed = [&state] {
            state = State::Changed;
            return false;
        };
        const LinesRead read =
            readImportLines(fileBlocks(), file_.size() - from, {}, [&](std::string_view text, std::uint64_t offset) {
                const std::uint64_t at = from + offset;
                const StatementLines::Line line = lines.line(text);
                if (state == State::Between) {
                    if (at < unmatched[next].position)
                        return line != StatementLines::Line::Foreign;
                    if (at > unmatched[next].position || line != StatementLines::Line::First)
                        return changed();
                    state = State::Within;
                }
                if (line == StatementLines::Line::Foreign)
                    return changed();
                return StatementLines::follow(
                    line, [&] { name.assign(lines.name(text)); }, [&] { return ended() == State::Between; });
            });
        // The cut statement at the file's end.
        if (read == LinesRead::Whole && state == State::Within && lines.finish())
            ended();
        // Anything but a stop to seek the next one (or after the last) means
        // the file is not what was indexed.
        if (state != State::Sought)
            return false;
    }
    return true;
}

void PreviousFile::close() noexcept
{
    if (reader_.joinable()) {
        reader_.request_stop();
        reader_.join();
    }
    file_.close();
}
