#include "ReportFile.h"

ReportFile::ReportFile(const std::string& path) : path_(path)
{
    reservation_.emplace(slot_, path_);
}

void ReportFile::write(const std::function<void(const PageLines&)>& page)
{
    slot_.open(path_);
    try {
        page([this](std::string_view line) { slot_.writeLine(line); });
        slot_.close();
    } catch (...) {
        slot_.cancel();
        throw;
    }
}

void ReportFile::write(std::string_view page)
{
    write([page](const PageLines& line) mutable {
        while (!page.empty()) {
            const std::size_t end = page.find('\n');
            line(page.substr(0, end));
            page.remove_prefix(end == std::string_view::npos ? page.size() : end + 1);
        }
    });
}
