#pragma once

#include "KeyringPassword.h"
#include "Settings.h"

#include <QString>

#include <chrono>

// What a save achieved. A failed part names its cause for the user.
struct SaveOutcome {
    bool passwordStored = true; // protected storage as asked (written, kept as it was, or removed)
    bool passwordKept = false;  // protected storage was left untouched, as asked
    QString passwordError;
    bool settingsWritten = true; // the store took every key
    QString settingsError;
};

// What a load found: the entries, and what the keyring answered for the
// password (Done: read; NotFound: none saved there; Failed: with its reason).
struct LoadedSettings {
    Settings settings;
    KeyringPassword::Outcome password;
    bool plainPassword = false; // a plain "PWD" key of an older version was found
};

// What a save does with protected storage: writes the entries' password,
// keeps the one stored there (when the password could not be read, a save
// must not replace it with what a field happens to hold), or removes it.
enum class PasswordSave { Write, Keep, Remove };

// The per-user settings store of the window's ten entries: QSettings in the
// platform's native form (an INI file under the user's configuration folder
// on Linux, readable by the user only; the user's registry hive on Windows),
// section "SETTINGS", without Qt's fallbacks to organisation-wide or
// system-wide files and keys; the password in protected storage under the
// application name and "PWD".
class SettingsStore {
public:
    static inline const QString defaultOrganisation = QStringLiteral("QVR_CLFY2QVR");
    static inline const QString defaultApplication = QStringLiteral("QVR_CLFY2QVR");
    // How long the keyring may answer nothing at all before a call gives up
    // on it (KeyringPassword's silence).
    static constexpr std::chrono::milliseconds defaultKeyringTimeout{5000};

    // Other names than the defaults are for tests, which need stores of
    // their own.
    explicit SettingsStore(QString organisation = defaultOrganisation, QString application = defaultApplication,
                           std::chrono::milliseconds keyringTimeout = defaultKeyringTimeout);

    // Every entry from the store; the default of each entry whose key is
    // absent. A key that exists beats the default, even when it is empty,
    // except that "User Tables" and "DB Type" holding anything but what
    // save writes give their defaults. The password comes from protected
    // storage (waited for as KeyringPassword says), else from a plain "PWD"
    // key.
    LoadedSettings load() const;

    // The same without asking protected storage: the password is that of a
    // plain "PWD" key, if any, and `password` is left unset. The window reads
    // protected storage itself, without waiting.
    LoadedSettings loadEntries() const;

    // Writes all ten entries. The password goes to protected storage, is
    // kept there as it is, or is removed from it; when protected storage
    // fails, the password is written nowhere. A plain "PWD" key is deleted
    // in every case.
    SaveOutcome save(const Settings& settings, PasswordSave password = PasswordSave::Write) const;

    // The file (or registry key) that holds the store.
    QString location() const;

    const QString& organisation() const noexcept { return organisation_; }
    const QString& application() const noexcept { return application_; }
    // The protected storage entry of the password.
    const KeyringPassword& keyring() const noexcept { return keyring_; }

private:
    QString organisation_;
    QString application_;
    KeyringPassword keyring_;
};
