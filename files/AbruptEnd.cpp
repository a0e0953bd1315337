#include "AbruptEnd.h"

#include "AbruptEndSystem.h"

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace AbruptEnd {
namespace {

struct Entry {
    bool used = false;
    unsigned long order = 0; // when it was recorded
    System::File file;
};

// A run holds two files of each of its two outputs at the most.
std::array<Entry, 8> entries;
unsigned long recorded = 0;

// Held while the entries change, and for good by removeFiles().
std::atomic_flag busy = ATOMIC_FLAG_INIT;
static_assert(ATOMIC_BOOL_LOCK_FREE == 2, "a signal handler takes it");

void hold() noexcept
{
    while (busy.test_and_set(std::memory_order_acquire)) { }
}

class Changing {
public:
    Changing() noexcept
    {
        System::beginChange();
        hold();
    }
    ~Changing()
    {
        busy.clear(std::memory_order_release);
        System::endChange();
    }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;
};

} // namespace

void Record::set(const std::filesystem::path& file, long long handle) noexcept
{
    clear();
    System::File identified;
    if (!System::identify(file, handle, identified))
        return;
    const Changing changing;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        if (entry.used)
            continue;
        entry.file = identified;
        entry.order = ++recorded;
        entry.used = true;
        entry_ = static_cast<int>(i);
        return;
    }
}

void Record::clear() noexcept
{
    if (entry_ < 0)
        return;
    const Changing changing;
    entries[static_cast<std::size_t>(entry_)].used = false;
    entry_ = -1;
}

void removeFiles() noexcept
{
    hold();
    for (;;) {
        Entry* latest = nullptr;
        for (Entry& entry : entries)
            if (entry.used && (!latest || entry.order > latest->order))
                latest = &entry;
        if (!latest)
            return;
        latest->used = false;
        System::remove(latest->file);
    }
}

namespace {

// The uninterrupted steps under way (the low byte), the status of an end that
// waits for them (the next), and whether the process is ending: one word,
// so that an end and the start of such a step see each other.
constexpr unsigned countMask = 0xFF;
constexpr unsigned statusShift = 8;
constexpr unsigned ending = 1U << 16;
std::atomic<unsigned> state{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "a signal handler takes it");

[[noreturn]] void finish(int status) noexcept
{
    removeFiles();
    System::exitNow(status);
}

} // namespace

void endNow(int status) noexcept
{
    const unsigned asked = static_cast<unsigned>(status) & 0xFF;
    unsigned now = state.load();
    for (;;) {
        if (now & ending)
            return; // another thread ends it
        const unsigned next = (now & countMask) == 0 ? now | ending : (now & countMask) | asked << statusShift;
        if (state.compare_exchange_weak(now, next)) {
            if (next & ending)
                finish(status);
            return;
        }
    }
}

Uninterrupted::Uninterrupted() noexcept
{
    unsigned now = state.load();
    while (!(now & ending) && !state.compare_exchange_weak(now, now + 1)) { }
    // Ending already, on another thread: nothing more may touch the file.
    while (now & ending) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = state.load();
    }
}

Uninterrupted::~Uninterrupted()
{
    unsigned now = state.load();
    for (;;) {
        const unsigned count = (now & countMask) - 1;
        const unsigned status = (now >> statusShift) & 0xFF;
        const unsigned next = count == 0 && status != 0 ? ending : (now & ~countMask) | count;
        if (state.compare_exchange_weak(now, next)) {
            if (next & ending)
                finish(static_cast<int>(status));
            return;
        }
    }
}

bool Uninterrupted::endAsked() noexcept
{
    return ((state.load() >> statusShift) & 0xFF) != 0;
}

} // namespace AbruptEnd
