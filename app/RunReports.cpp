/*
 * Writes a run's page under a fresh time-stamped name and then thins the folder down to the newest
 * reports. The file names carry the order of age, so no index is kept beside them.
 */
#include "RunReports.h"

#include "EngineText.h"
#include "OutputError.h"
#include "ReportFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

const QString namePattern = QStringLiteral("report-*.html");

} // namespace

QString RunReports::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/reports");
}

QString RunReports::write(const std::function<void(const PageLines&)>& page)
{
    const QString reports = folder();
    if (!QDir().mkpath(reports)) {
        throw OutputError("The folder cannot be made: " + toEngine(QDir::toNativeSeparators(reports)));
    }
    // Named by the moment in UTC, so that the names sort as the runs ran.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = reports + QStringLiteral("/report-") + stamp + QStringLiteral(".html");
    // Two reports within one millisecond share a stamp; the second gets "-2", the next "-3".
    for (int n = 2; QFile::exists(path); ++n) {
        path = reports + QStringLiteral("/report-") + stamp + u'-' + QString::number(n) + QStringLiteral(".html");
    }
    ReportFile file(toEngine(path));
    file.write(page);

    // Thinning follows the write, so a write that throws costs no older report.
    QStringList names = QDir(reports).entryList({namePattern}, QDir::Files, QDir::Name);
    // Sorted by name, the oldest comes first: of 13 reports the first 3 go. A file that cannot be
    // removed is passed over.
    while (names.size() > kept) {
        QFile::remove(reports + u'/' + names.takeFirst());
    }
    return path;
}
