#include "SettingsStore.h"

#include "SettingsFile.h"

#include <QSettings>

#include <initializer_list>
#include <utility>

namespace {

const QString section = QStringLiteral("SETTINGS");
const QString keyDSN = QStringLiteral("DSN");
const QString keyUID = QStringLiteral("UID");
const QString keyPWD = QStringLiteral("PWD");
const QString keyTableOwner = QStringLiteral("Table Owner");
const QString keyDBAlias = QStringLiteral("DB Alias");
const QString keyOutputFile = QStringLiteral("Output File");
const QString keyCommandLine = QStringLiteral("Command Line");
const QString keyQVRDirectory = QStringLiteral("QVR Directory");
const QString keyUserTables = QStringLiteral("User Tables");
const QString keyDBType = QStringLiteral("DB Type");

// The number a key holds when its text is one of `allowed` written in
// decimal exactly as save writes it; `fallback` for anything else.
int decimalOneOf(const QSettings& store, const QString& key, std::initializer_list<int> allowed, int fallback)
{
    if (!store.contains(key)) {
        return fallback;
    }
    const QString text = store.value(key).toString();
    for (int candidate : allowed) {
        if (text == QString::number(candidate)) {
            return candidate;
        }
    }
    return fallback;
}

QString storeError(QSettings::Status status, const QString& location)
{
    switch (status) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return QStringLiteral("The settings could not be written to %1.").arg(location);
    case QSettings::FormatError:
        break;
    }
    return QStringLiteral("The settings in %1 are damaged.").arg(location);
}

// The user's own store, without fallbacks: a key absent there gives its
// default, never a value from an organisation-wide or system-wide file.
class UserSettings : public QSettings {
public:
    UserSettings(const QString& organisation, const QString& application)
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation, application)
    {
        setFallbacksEnabled(false);
    }
};

} // namespace

SettingsStore::SettingsStore(QString organisation, QString application, std::chrono::milliseconds keyringTimeout)
    : organisation_(std::move(organisation)),
      application_(std::move(application)),
      keyring_(application_, keyPWD, keyringTimeout)
{
}

QString SettingsStore::location() const
{
    return UserSettings(organisation_, application_).fileName();
}

LoadedSettings SettingsStore::load() const
{
    LoadedSettings loaded = loadEntries();
    loaded.password = keyring_.read();
    if (loaded.password.status == KeyringPassword::Status::Done) {
        loaded.settings.PWD = loaded.password.password;
    }
    return loaded;
}

LoadedSettings SettingsStore::loadEntries() const
{
    const Settings defaults = absentKeyDefaults();
    if (!storeExists(organisation_, application_)) {
        LoadedSettings loaded;
        loaded.settings = defaults;
        return loaded;
    }
    UserSettings store(organisation_, application_);
    store.beginGroup(section);
    const auto text = [&store](const QString& key, const QString& fallback) {
        return store.value(key, fallback).toString();
    };

    LoadedSettings loaded;
    Settings& settings = loaded.settings;
    settings.DSN = text(keyDSN, defaults.DSN);
    settings.UID = text(keyUID, defaults.UID);
    loaded.plainPassword = store.contains(keyPWD);
    settings.PWD = text(keyPWD, defaults.PWD);
    settings.tableOwner = text(keyTableOwner, defaults.tableOwner);
    settings.DBAlias = text(keyDBAlias, defaults.DBAlias);
    settings.outputFile = text(keyOutputFile, defaults.outputFile);
    settings.commandLine = text(keyCommandLine, defaults.commandLine);
    settings.QVRDirectory = text(keyQVRDirectory, defaults.QVRDirectory);
    settings.userTables = decimalOneOf(store, keyUserTables, {0, 1}, defaults.userTables ? 1 : 0) == 1;
    settings.dbType = decimalOneOf(store, keyDBType, {-1, 0, 1}, defaults.dbType);
    return loaded;
}

SaveOutcome SettingsStore::save(const Settings& settings, PasswordSave password) const
{
    SaveOutcome outcome;
    UserSettings store(organisation_, application_);
    store.beginGroup(section);

    store.setValue(keyDSN, settings.DSN);
    store.setValue(keyUID, settings.UID);
    if (password == PasswordSave::Keep) {
        outcome.passwordKept = true;
    } else if (const KeyringPassword::Outcome secret =
                   password == PasswordSave::Remove ? keyring_.remove() : keyring_.write(settings.PWD);
               secret.status == KeyringPassword::Status::Failed) {
        outcome.passwordStored = false;
        outcome.passwordError = secret.error;
    }
    store.remove(keyPWD);
    store.setValue(keyTableOwner, settings.tableOwner);
    store.setValue(keyDBAlias, settings.DBAlias);
    store.setValue(keyOutputFile, settings.outputFile);
    store.setValue(keyCommandLine, settings.commandLine);
    store.setValue(keyQVRDirectory, settings.QVRDirectory);
    store.setValue(keyUserTables, QString::number(settings.userTables ? 1 : 0));
    store.setValue(keyDBType, QString::number(settings.dbType));

    store.endGroup();
    restrictToOwner(store.fileName());
    store.sync();
    if (store.status() != QSettings::NoError) {
        outcome.settingsWritten = false;
        outcome.settingsError = storeError(store.status(), store.fileName());
    }
    return outcome;
}
