#include "SavedSettings.h"

#include "SettingsStore.h"

#include <ostream>

Settings loadSavedSettings(const ExtractOptions& options, bool passwordGiven, std::ostream& err)
{
    const SettingsStore store = options.settingsApplication.isEmpty()
                                    ? SettingsStore()
                                    : SettingsStore(options.settingsOrganisation.isEmpty()
                                                        ? SettingsStore::defaultOrganisation
                                                        : options.settingsOrganisation,
                                                    options.settingsApplication);
    Settings saved = store.load();
    if (!passwordGiven && saved.PWD.isEmpty()) {
        // load() falls back silently; a job should hear why its password is missing.
        const KeyringPassword::Outcome secret = store.keyring().read();
        if (secret.status == KeyringPassword::Status::Failed)
            err << "The saved password could not be read from the keyring: " << secret.error.toStdString() << '\n';
    }
    return saved;
}
