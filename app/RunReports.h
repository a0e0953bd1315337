#pragma once

#include "ReportPage.h"

#include <QString>

#include <functional>

// The reports of the window's saved runs: one page a run in the user's data
// folder (QStandardPaths::AppLocalDataLocation, "reports"), the newest
// `kept` kept.
class RunReports {
public:
    static constexpr int kept = 10;

    // The folder the reports go into.
    static QString folder();

    // Writes the page `page` hands over as the newest report and removes
    // the oldest beyond `kept`; returns its path. Throws OutputError with the
    // system's reason.
    static QString write(const std::function<void(const PageLines&)>& page);
};
