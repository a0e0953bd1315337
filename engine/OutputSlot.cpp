#include "OutputSlot.h"

#include "FileError.h"
#include "OutputError.h"
#include "OutputLock.h"

#include <cerrno>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int error)
{
    throw OutputError(std::generic_category().message(error));
}

// After a failed system call: the system's own words for it.
[[noreturn]] void failCall(int error)
{
    throw OutputError(lastFileErrorText(error));
}

// The file a path names: a symbolic link is followed to its target, so the
// link stays and its target is replaced.
fs::path resolved(const std::string& path)
{
    fs::path target(path);
    std::error_code ignored;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, ignored)); ++hops) {
        const fs::path link = fs::read_symlink(target, ignored);
        if (link.empty())
            break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

// What the write test needs to know before anything is created.
enum class Kind { Absent, Regular, Other };

Kind kindOf(const fs::path& target)
{
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    if (!fs::exists(status))
        return Kind::Absent;
    if (fs::is_directory(status))
        fail(EISDIR);
    return fs::is_regular_file(status) ? Kind::Regular : Kind::Other;
}

// Opening an existing file for appending, and closing it at once, proves it
// may be replaced without touching a byte or its times.
void proveReplaceable(const fs::path& target)
{
    clearFileError();
    std::FILE* file = std::fopen(target.string().c_str(), "ab");
    if (!file)
        failCall(errno ? errno : EACCES);
    std::fclose(file);
}

} // namespace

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
    const fs::path target = resolved(path);
    const Kind kind = kindOf(target);
    if (kind != Kind::Other)
        lock_ = std::make_unique<OutputLock>(target);
    existed_ = kind != Kind::Absent;
    direct_ = kind == Kind::Other;
    slot.open(path);
    slot.cancel();
    slot.reservedFor_ = path;
}

OutputSlot::Reservation::~Reservation()
{
    slot_.cancel();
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
    const fs::path target = resolved(path);
    const Kind kind = kindOf(target);
    std::FILE* file = nullptr;
    fs::path temporary;
    clearFileError();
    if (kind == Kind::Other) {
        file = std::fopen(path.c_str(), "wb");
    } else {
        if (kind == Kind::Regular)
            proveReplaceable(target);
        // A name of its own beside the file, so the rename stays on one file system.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && !file; ++attempt) {
            temporary = target;
            temporary += "." + std::to_string(random()) + ".tmp";
            file = createNewFile(temporary);
            if (!file && errno != EEXIST)
                break;
        }
    }
    if (!file)
        failCall(errno ? errno : ENOENT);
    if (kind == Kind::Regular) {
        std::error_code ignored;
        fs::permissions(temporary, fs::status(target, ignored).permissions(), ignored);
    }
    file_.reset(file);
    target_ = target;
    temporary_ = std::move(temporary);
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
    // Lines gather in a block of our own: one locked stdio call per block
    // rather than two per line.
    const std::size_t start = pending_.size();
    for (const std::string_view part : parts)
        pending_.append(part);
    if (observer_)
        observer_(std::string_view(pending_).substr(start));
    if (discardOpen_) {
        pending_.resize(start);
        return;
    }
    pending_.append("\r\n");
    if (pending_.size() >= pendingBlock)
        writePending();
}

void OutputSlot::writePending()
{
    clearFileError();
    const bool written = std::fwrite(pending_.data(), 1, pending_.size(), file_.get()) == pending_.size();
    pending_.clear();
    if (!written)
        failCall(errno ? errno : EIO);
}

void OutputSlot::close()
{
    discardOpen_ = false;
    if (!file_)
        return;
    if (!pending_.empty()) {
        try {
            writePending();
        } catch (...) {
            cancel();
            throw;
        }
    }
    std::FILE* file = file_.release();
    clearFileError();
    int error = std::fflush(file) != 0 || std::ferror(file) ? (errno ? errno : EIO) : 0;
    if (std::fclose(file) != 0 && error == 0)
        error = errno ? errno : EIO;
    // The system's words are taken before the cleanup can change them.
    std::string why = error != 0 ? lastFileErrorText(error) : std::string();
    if (error == 0 && !temporary_.empty())
        why = replaceFile(temporary_, target_);
    if (!why.empty()) {
        cancel();
        throw OutputError(why);
    }
    temporary_.clear();
}

void OutputSlot::cancel() noexcept
{
    discardOpen_ = false;
    pending_.clear();
    file_.reset();
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        temporary_.clear();
    }
}
