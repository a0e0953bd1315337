#pragma once

#include "KeyringPassword.h"

// The Secret Service's side of KeyringPassword on Linux, in a module of its
// own (KeyringPassword_qtkeychain.cpp) that KeyringPassword_posix.cpp loads
// on the first call: a run that never asks the keyring never loads
// QtKeychain, Qt D-Bus, GIO and what they bring. The module is found through
// the programs' run path (lib/relvanta beside bin/, in the build tree too).
struct KeyringCalls {
    KeyringPassword::Outcome (*read)(const KeyringPassword& entry);
    KeyringPassword::Outcome (*write)(const KeyringPassword& entry, const QString& password);
    KeyringPassword::Outcome (*remove)(const KeyringPassword& entry);
    void (*readLater)(const KeyringPassword& entry, QObject* receiver, KeyringPassword::Handler done);
};

inline constexpr char keyringModuleFile[] = "librelvanta-keyring.so";
inline constexpr char keyringCallsSymbol[] = "relvanta_keyring_calls";

// The module's one export.
extern "C" const KeyringCalls* relvanta_keyring_calls();
