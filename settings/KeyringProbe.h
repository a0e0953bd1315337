#pragma once

#include <QString>

#include <functional>
#include <memory>

// Questions to the platform's keyring service that never block: each answer
// comes later from the event loop, and none comes once the probe is gone.
class KeyringProbe {
public:
    KeyringProbe();
    ~KeyringProbe();
    KeyringProbe(const KeyringProbe&) = delete;
    KeyringProbe& operator=(const KeyringProbe&) = delete;

    // `answered(true)` when the keyring service has answered a harmless
    // question, `answered(false)` when it is known not to be there (no
    // session bus, no such service); nothing while it does not answer.
    void ping(std::function<void(bool present)> answered);

    // `answer(true)` when the entry `key` of `service` exists, but only in
    // locked collections (the user has not unlocked the keyring); false
    // when it does not exist or cannot be told.
    void askLocked(const QString& service, const QString& key, std::function<void(bool)> answer);

private:
    std::shared_ptr<bool> alive_;
};
