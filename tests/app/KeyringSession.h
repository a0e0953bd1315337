#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>

// A D-Bus session bus of the test process's own with a real
// gnome-keyring-daemon on it, and gcr's mock prompter standing in for the
// user in front of the keyring's prompts (gnome-keyring itself asks it, as
// it asks the desktop's prompter). The bus has no activatable services: a
// keyring that is not started is not there.
//
// GDBus, libsecret and QtKeychain keep the first session bus a process
// uses, so a process gets one session; the test that would start a second
// one is skipped (ctest runs every test in a process of its own).
class KeyringSession {
public:
    enum class Keyring {
        Unlocked, // the login keyring, created with loginPassword and unlocked
        FirstUse, // no keyring yet: the first write asks for a new one's password
    };

    static constexpr const char* loginPassword = "login-keyring-pw";

    explicit KeyringSession(Keyring keyring);
    ~KeyringSession();
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    // False, with the reason in error(), when the session could not be set
    // up; `skipped` when this process already had one.
    bool ready() const noexcept { return error_.isEmpty(); }
    bool skipped() const noexcept { return skipped_; }
    const QString& error() const noexcept { return error_; }

    // Locks the login keyring, as the desktop does at a screen lock.
    bool lock();
    // Stops the keyring process where it is (it owns its name but answers
    // nothing), and lets it go on.
    void freeze();
    void thaw();

    // The user's coming answers to the keyring's prompts, in order, each
    // given `delay` after its prompt opens.
    void answerWith(const QString& password);
    void dismiss();
    void setAnswerDelay(std::chrono::milliseconds delay);
    // Whether answers are still waiting for their prompts.
    bool answersLeft() const;

private:
    bool run(const QStringList& gdbusArguments, QString* output = nullptr);

    QTemporaryDir folder_;
    QProcess bus_;
    QProcess keyring_;
    QString error_;
    bool skipped_ = false;
    bool frozen_ = false;
    bool prompter_ = false;
};
