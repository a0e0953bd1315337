#include "OutputSlot.h"

#include "OutputError.h"

#include <cerrno>
#include <system_error>

namespace {

std::string systemDescription(int error)
{
    return std::generic_category().message(error);
}

} // namespace

void OutputSlot::FileCloser::operator()(std::FILE* file) const noexcept
{
    std::fclose(file);
}

OutputSlot::OutputSlot() = default;
OutputSlot::~OutputSlot() = default;

void OutputSlot::open(const std::string& path)
{
    if (file_)
        throw OutputError("File already open");
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw OutputError(systemDescription(errno ? errno : ENOENT));
    file_.reset(file);
    std::setvbuf(file, nullptr, _IOFBF, 1 << 14);
}

void OutputSlot::writeLine(std::string_view text)
{
    if (!file_)
        throw OutputError("File not open");
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()
        || std::fwrite("\r\n", 1, 2, file_.get()) != 2)
        throw OutputError(systemDescription(errno ? errno : EIO));
}

void OutputSlot::close()
{
    if (!file_)
        return;
    std::FILE* file = file_.release();
    errno = 0;
    int error = std::fflush(file) != 0 || std::ferror(file) ? (errno ? errno : EIO) : 0;
    if (std::fclose(file) != 0 && error == 0)
        error = errno ? errno : EIO;
    if (error != 0)
        throw OutputError(systemDescription(error));
}
