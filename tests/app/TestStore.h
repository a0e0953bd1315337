#pragma once

#include "SettingsStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <optional>

// A settings store of one test's own: an application name (and with it a
// keyring entry) that no other test process uses, removed at the end.
class TestStore {
public:
    // A store whose keyring is out of reach is not cleaned up there.
    explicit TestStore(bool keyringReachable = true);
    ~TestStore();
    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    SettingsStore store(std::chrono::milliseconds keyringTimeout = SettingsStore::defaultKeyringTimeout) const;
    QString location() const;

    // Keys of section "SETTINGS" as they are stored in the store's own file,
    // bypassing SettingsStore.
    void setKey(const QString& key, const QString& text) const;
    bool hasKey(const QString& key) const;
    QString key(const QString& key) const;
    QByteArray fileBytes() const;
    // Every file that holds `text` in the store's folder and the per-user
    // configuration and data folders of the tests.
    QStringList filesContaining(const QString& text) const;

    // The keyring entry "PWD" of this store's application, straight through
    // QtKeychain: the secret, or nothing when there is none.
    std::optional<QString> keyringSecret() const;
    void setKeyringSecret(const QString& secret) const;

    const QString organisation;
    const QString application;

private:
    bool keyringReachable_;
};
