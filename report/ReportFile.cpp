#include "ReportFile.h"

ReportFile::ReportFile(const std::string& path) : path_(path)
{
    reservation_.emplace(slot_, path_);
}

void ReportFile::write(std::string_view page)
{
    slot_.open(path_);
    try {
        while (!page.empty()) {
            const std::size_t end = page.find('\n');
            slot_.writeLine(page.substr(0, end));
            page.remove_prefix(end == std::string_view::npos ? page.size() : end + 1);
        }
        slot_.close();
    } catch (...) {
        slot_.cancel();
        throw;
    }
}
