// The user's data as the programs keep it, for the package test:
//   relvanta_windows_user_data save   saves settings and a password as "Save
//                                     Settings" does, and a report where an
//                                     earlier window wrote one after each run
//   relvanta_windows_user_data show   prints which of them there are
#include "SettingsFile.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Where an earlier version of the window kept its reports.
QString reportsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/reports");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // The window's data folder is named after its program, relvanta.exe.
    QCoreApplication::setApplicationName(QStringLiteral("relvanta"));
    const SettingsStore store;
    const QString command = QCoreApplication::arguments().value(1);
    if (command == QStringLiteral("save")) {
        Settings settings;
        settings.DSN = QStringLiteral("CRM");
        settings.UID = QStringLiteral("sa");
        settings.PWD = QStringLiteral("s3cret");
        const SaveOutcome saved = store.save(settings);
        if (!saved.settingsWritten || !saved.passwordStored) {
            std::fprintf(stderr, "not saved: %s%s\n", qPrintable(saved.settingsError), qPrintable(saved.passwordError));
            return 1;
        }
        QFile report(reportsFolder() + QStringLiteral("/report-20260101-020000-000.html"));
        if (!QDir().mkpath(reportsFolder()) || !report.open(QIODevice::WriteOnly) ||
            report.write("<!DOCTYPE html>") < 0) {
            std::fprintf(stderr, "no report: %s\n", qPrintable(report.errorString()));
            return 1;
        }
        return 0;
    }
    if (command == QStringLiteral("show")) {
        const bool settings = storeExists(store.organisation(), store.application());
        const bool password = store.keyring().read().status == KeyringPassword::Status::Done;
        const auto reports = QDir(reportsFolder()).entryList({QStringLiteral("*.html")}, QDir::Files).size();
        std::printf("settings %s, password %s, reports %d\n", settings ? "saved" : "none", password ? "saved" : "none",
                    static_cast<int>(reports));
        return 0;
    }
    std::fprintf(stderr, "usage: relvanta_windows_user_data save|show\n");
    return 2;
}
