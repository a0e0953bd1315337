#include "RunReport.h"

#include "EngineText.h"
#include "ProcessStart.h"

#include <QDesktopServices>
#include <QUrl>

namespace RunReport {

bool open(const QString& path, const std::function<bool()>& stopRequested)
{
    // Qt starts xdg-open without waiting, so that its answer says only that
    // it started; xdg-open's exit status says whether a browser took the
    // page.
    const ProcessStart::Outcome opener =
        ProcessStart::run({"xdg-open", pathToEngine(path)}, std::chrono::seconds(openLimitSeconds), stopRequested);
    switch (opener.kind) {
    case ProcessStart::Outcome::Kind::Exited:
        return opener.exitCode == 0;
    case ProcessStart::Outcome::Kind::TimedOut:
        return true; // a browser that xdg-open runs in the foreground, left running
    case ProcessStart::Outcome::Kind::NotStarted:
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    case ProcessStart::Outcome::Kind::Crashed:
    case ProcessStart::Outcome::Kind::Stopped:
        break;
    }
    return false;
}

} // namespace RunReport
