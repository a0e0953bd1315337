#include "RunReport.h"

#include <QDesktopServices>
#include <QUrl>

namespace RunReport {

bool open(const QString& path, const std::function<bool()>&)
{
    // The shell's answer to opening the page with its program.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace RunReport
