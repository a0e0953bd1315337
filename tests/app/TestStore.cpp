/*
 * Gives a test its own settings file and keyring entry, and reaches both directly, so that a test
 * can prepare or check them without the code it is testing. The organisation and application names
 * tie it together: they select the file, and the application name is also the keyring service.
 * File access goes through QSettings without fallbacks or as raw bytes, keyring access through
 * QtKeychain jobs run to their end. Destruction removes the keyring entry, where the keyring can
 * be reached, and the file.
 */
#include "TestStore.h"

#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>

#include <atomic>

namespace {

// The process id separates test processes that run at once, the counter the stores within one. The
// second store of process 4711 ends in "-4711-2".
QString uniqueApplication()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("QVR_CLFY2QVR-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// Runs a keyring job to its end; the keyring of the tests answers quickly.
void finish(QKeychain::Job& job)
{
    // The jobs live on the caller's stack, so they must not delete themselves when they end.
    job.setAutoDelete(false);
    // Without a keyring the job has to fail instead of keeping the secret as plain text.
    job.setInsecureFallback(false);
    // Connected before the start, so a signal sent during start() is counted too.
    QSignalSpy finished(&job, &QKeychain::Job::finished);
    job.start();
    // The count is looked at first, because wait() would wait for a further signal. A failure
    // leaves only this function; callers still go on to read the job.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000)) << "the keyring did not answer";
}

// The store's own file, without Qt's fallbacks to other files.
class OwnFile : public QSettings {
public:
    // With fallbacks, a key missing here could be answered from an organisation-wide or
    // system-wide file.
    OwnFile(const QString& organisation, const QString& application)
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation, application)
    {
        setFallbacksEnabled(false);
    }
};

} // namespace

TestStore::TestStore(bool keyringReachable)
    : organisation(QStringLiteral("Relvanta-test")),
      application(uniqueApplication()),
      keyringReachable_(keyringReachable)
{
}

TestStore::~TestStore()
{
    // With the keyring out of reach the job could only fail the test or wait for its timeout. The
    // job's error is not looked at, so a test that stored no password ends quietly.
    if (keyringReachable_) {
        QKeychain::DeletePasswordJob job(application);
        job.setKey(QStringLiteral("PWD"));
        finish(job);
    }
    QFile::remove(location());
}

SettingsStore TestStore::store(std::chrono::milliseconds keyringTimeout) const
{
    return SettingsStore(organisation, application, keyringTimeout);
}

QString TestStore::location() const
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation, application).fileName();
}

void TestStore::setKey(const QString& key, const QString& text) const
{
    OwnFile settings(organisation, application);
    settings.setValue(QStringLiteral("SETTINGS/") + key, text);
    // Writes at once, so that status() covers the write and other readers find the key in the
    // file.
    settings.sync();
    ASSERT_EQ(settings.status(), QSettings::NoError);
}

bool TestStore::hasKey(const QString& key) const
{
    return OwnFile(organisation, application).contains(QStringLiteral("SETTINGS/") + key);
}

QString TestStore::key(const QString& key) const
{
    // A missing key gives an empty string, like a key stored empty; hasKey() tells them apart.
    return OwnFile(organisation, application).value(QStringLiteral("SETTINGS/") + key).toString();
}

QByteArray TestStore::fileBytes() const
{
    QFile file(location());
    // A missing or unreadable file gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<QString> TestStore::keyringSecret() const
{
    QKeychain::ReadPasswordJob job(application);
    job.setKey(QStringLiteral("PWD"));
    finish(job);
    // No entry is a valid answer. Other errors fail the test, yet still return the job's text.
    if (job.error() == QKeychain::EntryNotFound) {
        return std::nullopt;
    }
    EXPECT_EQ(job.error(), QKeychain::NoError) << job.errorString().toStdString();
    return job.textData();
}

void TestStore::setKeyringSecret(const QString& secret) const
{
    QKeychain::WritePasswordJob job(application);
    job.setKey(QStringLiteral("PWD"));
    job.setTextData(secret);
    finish(job);
    ASSERT_EQ(job.error(), QKeychain::NoError) << job.errorString().toStdString();
}

QStringList TestStore::filesContaining(const QString& text) const
{
    // The configuration and data folders of XDG_CONFIG_HOME and
    // XDG_DATA_HOME are private ones when the test command sets them.
    QStringList folders{QFileInfo(location()).absolutePath(),
                        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        if (const QString folder = qEnvironmentVariable(variable); !folder.isEmpty()) {
            folders << folder;
        }
    }
    QStringList found;
    // The search compares raw UTF-8 bytes, so text that a file holds in an escaped form does not
    // match.
    const QByteArray needle = text.toUtf8();
    for (const QString& folder : folders) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // The folders can overlap, so a path already found is not listed again.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle) && !found.contains(file.fileName())) {
                found << file.fileName();
            }
        }
    }
    return found;
}
