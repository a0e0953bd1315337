/*
 * Writes one output at a time so that a regular file changes only after its new content is
 * complete. A reservation takes the lock and rehearses open() with an empty temporary, then
 * cancels it; the run's own open() makes another. Lines gather in a pending buffer and pass to the
 * stdio stream in blocks, while an observer hears them first. close() flushes what is pending,
 * then finishes a direct stream, puts a named temporary in the target's place or copies an unnamed
 * one over it. Failures on the way to that last step go through cancel(), which drops the pending
 * bytes and removes the temporary.
 */
#include "OutputSlot.h"

#include "FileError.h"
#include "FileIdentity.h"
#include "NativePath.h"
#include "OutputError.h"
#include "OutputLock.h"
#include "OutputSlotFiles.h"

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <system_error>

namespace fs = std::filesystem;
namespace files = OutputSlotFiles;

namespace {

// After a failed system call: the system's own words for it.
[[noreturn]] void failCall(int error)
{
    throw OutputError(lastFileErrorText(error));
}

// Lock names and temporary names both start with this, and isTemporaryName() expects it, so the
// three must stay in step.
constexpr std::string_view ownPrefix = ".relvanta-";

// The file's name hashed (FNV-1a), in 16 hexadecimal digits.
std::string nameHash(std::string_view name)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
        // Without the cast, a platform with signed char would extend a byte such as 0xE9 to
        // 0xFFFFFFFFFFFFFFE9 and give another hash for the same name.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        text[static_cast<std::size_t>(i)] = digits[hash & 0xf];
    return text;
}

std::string temporaryName(const std::string& fileName, std::uint32_t random)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string tail(8, '0');
    // Filled from the right over zeros, so the length is fixed: 0x1a2b gives "00001a2b".
    for (int i = 7; i >= 0; --i, random >>= 4)
        tail[static_cast<std::size_t>(i)] = digits[random & 0xf];
    return std::string(ownPrefix) + nameHash(fileName) + "-" + tail + ".tmp";
}

} // namespace

std::string OutputSlot::lockName(const std::string& fileName)
{
    return std::string(ownPrefix) + nameHash(fileName) + ".lock";
}

bool OutputSlot::isTemporaryName(std::string_view name, const std::string& fileName)
{
    const std::string head = std::string(ownPrefix) + nameHash(fileName) + "-";
    constexpr std::string_view tail = ".tmp";
    // The exact length is tested first, so head and tail cannot overlap and the eight characters
    // between them are there to be checked. Upper-case digits are refused, as temporaryName()
    // writes none.
    if (name.size() != head.size() + 8 + tail.size() || !name.starts_with(head) || !name.ends_with(tail))
        return false;
    return name.substr(head.size(), 8).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void OutputSlot::FileCloser::operator()(std::FILE* file) const noexcept
{
    std::fclose(file);
}

OutputSlot::OutputSlot() = default;

OutputSlot::~OutputSlot()
{
    cancel();
}

OutputSlot::Reservation::Reservation(OutputSlot& slot, const std::string& path, Mode mode) : slot_(slot)
{
    if (slot.isOpen() || !slot.reservedFor_.empty())
        throw OutputError("File already open");
    if (mode == Mode::Discard) {
        slot.discarding_ = true;
        slot.reservedFor_ = path;
        return;
    }
    files::Target target = files::examine(path);
    if (target.kind == files::Target::Kind::Direct) {
        // The stream opened by the test is kept for open() to take over, as opening a pipe or
        // device twice could disturb its other end. No lock is taken on this path.
        slot.held_.reset(target.direct);
        existed_ = true;
        direct_ = true;
        slot.reservedFor_ = path;
        return;
    }
    files::chooseReplacement(target, path);
    lock_ = std::make_unique<OutputLock>(target.file, path);
    existed_ = target.kind == files::Target::Kind::Regular;
    // What the file has must be kept, which an empty temporary proves.
    slot.guard_ = lock_.get();
    try {
        // reservedFor_ is still empty here, so open() accepts the path; it is set only once the
        // test has passed, and a failed one leaves the slot unreserved.
        slot.open(path);
        slot.keepWhatFileHad();
    } catch (...) {
        // A constructor that throws never reaches its destructor, so the slot is cleaned here,
        // before lock_ is destroyed and guard_ would dangle.
        slot.cancel();
        slot.guard_ = nullptr;
        throw;
    }
    slot.cancel();
    slot.reservedFor_ = path;
}

OutputSlot::Reservation::~Reservation()
{
    // The temporary goes while the lock is still held: lock_ is destroyed only after this body has
    // run.
    slot_.cancel();
    slot_.guard_ = nullptr;
    slot_.held_.reset();
    slot_.reservedFor_.clear();
    slot_.discarding_ = false;
}

void OutputSlot::open(const std::string& path)
{
    if (isOpen() || (!reservedFor_.empty() && path != reservedFor_))
        throw OutputError("File already open");
    if (discarding_) {
        discardOpen_ = true;
        return;
    }
    // A temporary made is recorded before a second stop signal may end the
    // process.
    const AbruptEnd::Uninterrupted making;
    std::FILE* file = held_.release();
    bool inPlace = false;
    fs::path temporary;
    fs::path targetFile;
    if (!file) {
        files::Target target = files::examine(path);
        targetFile = target.file;
        file = target.direct;
        if (!file)
            files::chooseReplacement(target, path);
        if (!file && target.inPlace) {
            // Nothing of it to remove after any end: it has no name.
            clearFileError();
            file = files::createUnnamedTemporary(folderOf(target.file));
            if (!file)
                throw OutputError("The file is written in place, and no temporary file for it can be made beside it "
                                  "or in the temporary folder (" +
                                  lastFileErrorText(errno ? errno : EACCES) + "): " + path +
                                  ". Set TMPDIR to a folder you may write.");
            inPlace = true;
        } else if (!file) {
            // A name of its own beside the file, so the rename stays on one file system.
            std::random_device random;
            // The same compared name the lock is named by, so both carry the same hash.
            const std::string fileName = FileIdentity::comparedName(target.file);
            clearFileError();
            // Only a name already taken is worth another random number; other errors would recur
            // and end the loop at once.
            for (int attempt = 0; attempt < 100 && !file; ++attempt) {
                temporary = folderOf(target.file) / nativePath(temporaryName(fileName, random()));
                file = files::createTemporary(temporary);
                if (!file && errno != EEXIST)
                    break;
            }
            if (!file)
                throw OutputError(aboutFile(lastFileErrorText(errno ? errno : ENOENT), path));
            // Called after the file is made, because guard() reads the identity it records from
            // the file itself.
            if (guard_)
                guard_->guard(temporary);
            replacesFile_ = target.kind == files::Target::Kind::Regular;
        }
    }
    file_.reset(file);
    inPlace_ = inPlace;
    if (!temporary.empty())
        temporaryRecord_.set(temporary, files::fileHandle(file));
    writing_ = path;
    unsynced_ = 0;
    target_ = std::move(targetFile);
    temporary_ = std::move(temporary);
    // Must come before the first write, as setvbuf is only valid on a stream not yet used.
    std::setvbuf(file, nullptr, _IOFBF, 1 << 14);
}

void OutputSlot::writeLine(std::string_view text)
{
    writeLine({text});
}

void OutputSlot::writeLine(std::initializer_list<std::string_view> parts)
{
    if (!isOpen())
        throw OutputError("File not open");
    // Starts at 2 for CR LF: the parts "ab" and "c" need 5 bytes.
    std::size_t length = 2;
    for (const std::string_view part : parts)
        length += part.size();
    char* const start = roomFor(length);
    char* end = start;
    for (const std::string_view part : parts)
        end = std::copy(part.begin(), part.end(), end);
    *end++ = '\r';
    *end++ = '\n';
    // pendingUsed_ has not moved yet, so if the observer throws, the line is not kept. When
    // discarding it never moves, and each line overwrites the last.
    if (observer_)
        observer_(std::string_view(start, length));
    if (discardOpen_)
        return;
    pendingUsed_ += length;
    if (pendingUsed_ >= pendingBlock)
        writePending();
}

char* OutputSlot::roomFor(std::size_t length)
{
    // The room is normally 131072 bytes, and writeLine() flushes from 65536 on, so only a long
    // line gets here after the first. A line of 200000 bytes gets a block of exactly that size;
    // nothing is copied across, since the old bytes were written out or discarded.
    if (pendingRoom_ - pendingUsed_ < length) {
        if (pendingUsed_ > 0 && !discardOpen_)
            writePending();
        pendingUsed_ = 0;
        if (pendingRoom_ < length) {
            pending_ = std::make_unique_for_overwrite<char[]>(std::max(length, 2 * pendingBlock));
            pendingRoom_ = std::max(length, 2 * pendingBlock);
        }
    }
    return pending_.get() + pendingUsed_;
}

void OutputSlot::writeLines(std::string_view lines)
{
    if (!isOpen())
        throw OutputError("File not open");
    if (observer_)
        observer_(lines);
    if (discardOpen_)
        return;
    // These lines bypass the buffer, so earlier ones must go first to keep the order.
    if (pendingUsed_ > 0)
        writePending();
    writeBytes(lines.data(), lines.size());
}

void OutputSlot::writePending()
{
    // Emptied before the write, so that a failed block is not sent again by a later flush.
    const std::size_t size = std::exchange(pendingUsed_, 0);
    writeBytes(pending_.get(), size);
}

void OutputSlot::writeBytes(const char* bytes, std::size_t size)
{
    clearFileError();
    const bool written = std::fwrite(bytes, 1, size, file_.get()) == size;
    unsynced_ += size;
    if (!written)
        failCall(errno ? errno : EIO);
    // The disk writes the temporary while the rest is made, rather than all
    // of it at the end.
    if (unsynced_ >= writebackBlock && !temporary_.empty()) {
        files::startWriteback(file_.get());
        unsynced_ = 0;
    }
}

void OutputSlot::close()
{
    // Runs for a discarded output too, which has no stream and ends just below.
    if (isOpen() && closing_) {
        try {
            closing_();
        } catch (...) {
            cancel();
            throw;
        }
    }
    discardOpen_ = false;
    if (!file_)
        return;
    try {
        if (pendingUsed_ > 0)
            writePending();
        keepWhatFileHad();
    } catch (...) {
        cancel();
        throw;
    }
    if (inPlace_) {
        // Owned locally from here, so the unnamed temporary is closed on return or throw and the
        // slot already counts as closed.
        const std::unique_ptr<std::FILE, FileCloser> temporary(file_.release());
        files::Target target;
        target.kind = files::Target::Kind::Regular;
        target.file = target_;
        target.inPlace = true;
        inPlace_ = false;
        const std::string why = files::overwrite(temporary.get(), target, writing_);
        if (!why.empty())
            throw OutputError(why);
        return;
    }
    temporaryRecord_.closing();
    std::string why = files::finish(file_.release());
    if (why.empty() && !temporary_.empty())
        why = files::replace(temporary_, target_);
    if (!why.empty()) {
        cancel();
        throw OutputError(why);
    }
    // The temporary's name is now spent; were it kept, a later cancel() would try to remove
    // whatever bears it.
    temporaryRecord_.clear();
    temporary_.clear();
}

void OutputSlot::keepWhatFileHad()
{
    if (temporary_.empty())
        return;
    files::Target target;
    // Rebuilt from what open() found, not examined anew.
    target.kind = replacesFile_ ? files::Target::Kind::Regular : files::Target::Kind::Absent;
    target.file = target_;
    files::keepWhatFileHad(file_.get(), target, writing_);
}

void OutputSlot::cancel() noexcept
{
    discardOpen_ = false;
    inPlace_ = false;
    pendingUsed_ = 0;
    if (file_)
        temporaryRecord_.closing();
    // Closed before the removal, since Windows may refuse to remove an open file. held_ is left
    // alone: it belongs to the reservation.
    file_.reset();
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(files::systemPath(temporary_), ignored);
        temporary_.clear();
    }
    temporaryRecord_.clear();
}
