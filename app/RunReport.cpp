#include "RunReport.h"

#include "EngineText.h"
#include "OutputError.h"
#include "ReportFile.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace RunReport {

QString temporaryFolder()
{
    // Qt names none (an empty path) when the folder is not there.
    const QString temporary = QDir::tempPath();
    if (!temporary.isEmpty()) {
        return temporary;
    }
    const QString named = qEnvironmentVariable("TMPDIR");
    return named.isEmpty() ? QStringLiteral("/tmp") : QDir::cleanPath(named);
}

QString write(const std::function<void(const PageLines&)>& page)
{
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty()) { // else the template would name a folder in the root
        throw OutputError("The temporary folder does not exist.");
    }
    QTemporaryDir folder(temporary + QStringLiteral("/relvanta-report-XXXXXX"));
    if (!folder.isValid()) {
        throw OutputError(toEngine(folder.errorString()));
    }
    const QString path = folder.filePath(QStringLiteral("report.html"));
    {
        ReportFile file(pathToEngine(path));
        file.write(page);
    }
    folder.setAutoRemove(false);
    return path;
}

void removeEarlierReports()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (data.isEmpty()) {
        return;
    }
    const QString reports = data + QStringLiteral("/reports");
    static const QRegularExpression ours(QStringLiteral(R"(\Areport-[0-9]{8}-[0-9]{6}-[0-9]{3}(-[0-9]+)?\.html\z)"));
    QDir folder(reports);
    for (const QString& name : folder.entryList(QDir::Files | QDir::NoSymLinks)) {
        if (ours.match(name).hasMatch()) {
            folder.remove(name);
        }
    }
    // rmdir removes only an empty folder.
    QDir().rmdir(reports);
    QDir().rmdir(data);
}

} // namespace RunReport
