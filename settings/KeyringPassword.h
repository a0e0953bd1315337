#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <utility>

class QObject;

// One secret in the platform's protected per-user storage: the Secret
// Service on Linux, through QtKeychain in a module loaded on the first call
// (KeyringModule.h); the Credential Manager on Windows, directly
// (KeyringPassword_win.cpp).
//
// A call waits for the keyring as long as the keyring goes on answering: a
// prompt of its own (unlocking it, choosing a password for a new keyring)
// may be open, and the user's answer is awaited. A keyring that answers
// nothing at all for `silence` is given up on: Failed. A job is sent only
// after the keyring has answered (or is known not to be there), so a write
// given up on this way is never carried out later. A read that finds the
// entry only in a locked keyring (its unlock prompt dismissed) fails rather
// than reporting no entry, and so does a removal, which asks for the unlock
// as a read does.
class KeyringPassword {
public:
    enum class Status { Done, NotFound, Failed };

    struct Outcome {
        Status status = Status::Failed;
        QString password; // read only
        QString error;    // why it failed, for the user
    };

    using Handler = std::function<void(const Outcome&)>;

    KeyringPassword(QString service, QString key, std::chrono::milliseconds silence)
        : service_(std::move(service)),
          key_(std::move(key)),
          silence_(silence)
    {
    }

    // Each waits in a local event loop that processes every event but user
    // input, so that a window keeps repainting and can be closed.
    Outcome read() const;
    Outcome write(const QString& password) const;
    Outcome remove() const;

    // The read without waiting: `done` runs once, from the event loop,
    // unless `receiver` has been destroyed by then.
    void read(QObject* receiver, Handler done) const;

    const QString& service() const noexcept { return service_; }
    const QString& key() const noexcept { return key_; }
    std::chrono::milliseconds silence() const noexcept { return silence_; }

private:
    QString service_;
    QString key_;
    std::chrono::milliseconds silence_;
};
