#pragma once

#include "KeyringPassword.h"
#include "SettingsStore.h"

#include <QString>

#include <optional>

// The password field against the keyring's saved password, from the load
// of the settings to a save: what the field is to show, what a save does
// with the keyring, and what the user is told. The window only shows it.
//
// The saved password is read while the window is open and working: it
// fills the field when it comes, unless the field has been changed by
// then. A read that fails is said, unless the field has been changed by
// then; a save then keeps the keyring's entry as it is, unless the field
// has been changed since or holds a plain "PWD" key of an older version.
class PasswordState {
public:
    // A message box's title and prompt; `error` when the settings
    // themselves were not saved.
    struct Notice {
        QString title;
        QString prompt;
        bool error = false;

        friend bool operator==(const Notice&, const Notice&) = default;
    };

    // What the keyring's answer to the read means for the window.
    struct Answer {
        std::optional<QString> fill;  // the text the field is to show
        std::optional<Notice> notice; // the read's failure, to be said
    };

    // The entries have been loaded into the fields, the password field from
    // a plain "PWD" key when `plainPassword`; the keyring's read is under
    // way.
    void loaded(bool plainPassword);
    // The user has changed the password field.
    void changed() noexcept { changed_ = true; }
    // The keyring's answer to the read of the saved password.
    Answer answered(const KeyringPassword::Outcome& outcome);

    // True until the keyring has answered the read (or has been given up
    // on).
    bool pending() const noexcept { return read_ == Read::Pending; }

    // What a save does with the keyring when the field holds `field`: writes
    // it; removes the saved password when the field is empty; keeps the
    // saved password when the field does not hold it (its read failed and
    // the field is as it was loaded). Asked once the read has been answered.
    PasswordSave save(const QString& field) const;

    // What the user is told after a save that did `password` with the
    // keyring: nothing when it all went as asked.
    static std::optional<Notice> saved(PasswordSave password, const SaveOutcome& outcome);

private:
    enum class Read { Pending, Answered, Failed };
    Read read_ = Read::Pending;
    bool plainPassword_ = false; // the field was loaded from a plain "PWD" key
    bool changed_ = false;       // the field was changed since the load
};
