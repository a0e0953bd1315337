#pragma once

#include <QString>

#include <chrono>

// One secret in the platform's protected per-user storage (Secret Service on
// Linux, Credential Manager on Windows), through QtKeychain. Each call waits
// for the keyring in a local event loop that ignores user input, for at most
// the timeout, so that a slow or missing keyring cannot hang the caller.
class KeyringPassword {
public:
    enum class Status { Done, NotFound, Failed };

    struct Outcome {
        Status status = Status::Failed;
        QString password; // read only
        QString error;    // why it failed, for the user
    };

    KeyringPassword(QString service, QString key, std::chrono::milliseconds timeout);

    Outcome read() const;
    Outcome write(const QString& password) const;
    Outcome remove() const;

    const QString& service() const noexcept { return service_; }

private:
    QString service_;
    QString key_;
    std::chrono::milliseconds timeout_;
};
