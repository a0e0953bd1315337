#include "PasswordState.h"

namespace {

// Line breaks inside a message box's prompt.
const QString crlf = QStringLiteral("\r\n");

QString keyringSaid(const QString& error)
{
    return error.isEmpty() ? QString() : crlf + QStringLiteral("The keyring said: ") + error;
}

} // namespace

void PasswordState::loaded(bool plainPassword)
{
    read_ = Read::Pending;
    plainPassword_ = plainPassword;
    changed_ = false;
}

PasswordState::Answer PasswordState::answered(const KeyringPassword::Outcome& outcome)
{
    Answer answer;
    switch (outcome.status) {
    case KeyringPassword::Status::Done:
        read_ = Read::Answered;
        if (!changed_) {
            answer.fill = outcome.password;
        }
        break;
    case KeyringPassword::Status::NotFound:
        read_ = Read::Answered;
        break;
    case KeyringPassword::Status::Failed:
        read_ = Read::Failed;
        // Said only while it matters: a password typed meanwhile is the one
        // a save stores.
        if (!changed_) {
            answer.notice = Notice{
                QStringLiteral("Password not loaded:"),
                QStringLiteral("The saved password could not be read from the keyring.") + keyringSaid(outcome.error) +
                    crlf +
                    (plainPassword_ ? QStringLiteral("The password field holds the password an older version saved "
                                                     "in the settings.")
                                    : QStringLiteral("Saving the settings keeps the saved password unless you type a "
                                                     "new one."))};
        }
        break;
    }
    return answer;
}

PasswordSave PasswordState::save(const QString& field) const
{
    // A password that could not be read is kept in the keyring unless the
    // field has been changed since: the field does not hold it.
    if (!changed_ && read_ != Read::Answered && !plainPassword_) {
        return PasswordSave::Keep;
    }
    // No empty secret is stored: an empty field means no saved password.
    return field.isEmpty() ? PasswordSave::Remove : PasswordSave::Write;
}

std::optional<PasswordState::Notice> PasswordState::saved(PasswordSave password, const SaveOutcome& outcome)
{
    const bool removing = password == PasswordSave::Remove;
    QString passwordText;
    if (!outcome.passwordStored) {
        passwordText = (removing ? QStringLiteral("The saved password could not be removed from the keyring.")
                                 : QStringLiteral("The password could not be stored securely, so it was not saved.")) +
                       keyringSaid(outcome.passwordError);
    }
    if (!outcome.settingsWritten) {
        QString prompt = outcome.settingsError;
        if (!passwordText.isEmpty()) {
            prompt += crlf + passwordText;
        }
        prompt += crlf + QStringLiteral("The fields keep their values; save again once the store can be written.");
        return Notice{QStringLiteral("Error saving settings:"), prompt, true};
    }
    if (!outcome.passwordStored) {
        return Notice{removing ? QStringLiteral("Password not removed:") : QStringLiteral("Password not saved:"),
                      passwordText + crlf +
                          (removing ? QStringLiteral("The other settings were saved. Save again once a keyring is "
                                                     "available to remove it too.")
                                    : QStringLiteral("The other settings were saved. Save again once a keyring is "
                                                     "available to keep the password too."))};
    }
    return std::nullopt;
}
