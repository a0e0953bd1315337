/*
 * Keeps a fixed table of files to delete if the process ends abruptly. Record::set identifies a
 * file and takes a free entry, Record::clear gives the entry back, and removeFiles deletes what is
 * still recorded, latest first. They share the table under one spinning flag, and the table is a
 * static array, so a signal handler can walk it without allocating.
 */
#include "AbruptEnd.h"

#include "AbruptEndSystem.h"

#include <array>
#include <atomic>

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
    // With all eight entries taken the file goes unrecorded and entry_ stays -1, which clear()
    // takes as nothing to do.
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
        // Returns with the flag still held: a later set or clear spins in hold(), so no entry
        // changes once the files are gone.
        if (!latest)
            return;
        latest->used = false;
        System::remove(latest->file);
    }
}

} // namespace AbruptEnd
