#pragma once

#include "OutputSlot.h"
#include "ReportPage.h"

#include <optional>
#include <string>
#include <string_view>

// The report's file, written as the import file is: held from its write test
// (made before the run, so a report that cannot be written stops the run
// before anything changes) to its writing, which replaces it as a whole or
// leaves it as it was.
class ReportFile {
public:
    // The write test and the lock that keeps other runs off the file.
    // Throws OutputError.
    explicit ReportFile(const std::string& path);

    // Writes the page that `page` hands over a line at a time into the
    // file's place. Throws what `page` throws, or OutputError; the file is
    // then as it was.
    void write(const std::function<void(const PageLines&)>& page);
    // The same for a page at hand, its lines ending in '\n'.
    void write(std::string_view page);

    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    OutputSlot slot_;
    std::optional<OutputSlot::Reservation> reservation_;
};
