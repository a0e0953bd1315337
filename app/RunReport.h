#pragma once

#include "ReportPage.h"

#include <QString>

#include <functional>

// The report page of a saved run in the window, written only when the user
// asks for it ("Show Report"): into a folder of its own in the user's
// temporary folder, and opened from there in the user's browser.
namespace RunReport {

// The user's temporary folder as the system names it, whether or not it is
// there.
QString temporaryFolder();

// Writes the page that `page` hands over into a new folder of the user's
// temporary folder, made for it alone under a name of its own (a name taken
// is never used, so no one else can have made or planted it; elsewhere
// than on Windows its mode is 0700), and returns the page's path. Throws
// OutputError with the system's reason; nothing is left then.
QString write(const std::function<void(const PageLines&)>& page);

// Opens the page at `path` in the user's browser; false when none could.
// Elsewhere than on Windows xdg-open says, by its exit status, waited for
// `openLimitSeconds` at most (one still running then runs a browser in the
// foreground, and is left running) and no longer once `stopRequested`
// answers true (false then); without it, Qt's own search for a browser. On
// Windows the shell's answer.
bool open(const QString& path, const std::function<bool()>& stopRequested = {});
inline constexpr int openLimitSeconds = 5;

// Removes the reports an earlier version wrote for every saved run into the
// user's data folder ("reports": report-<UTC moment>.html, and -<n> before
// ".html" for a second one in the same millisecond), then those folders if
// that left them empty. Nothing else is touched.
void removeEarlierReports();

} // namespace RunReport
