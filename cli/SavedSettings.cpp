#include "SavedSettings.h"

#include "SettingsStore.h"

#include <ostream>

Settings loadSavedSettings(const ExtractOptions& options, bool passwordGiven, std::ostream& err)
{
    const SettingsStore store =
        options.settingsApplication.isEmpty()
            ? SettingsStore()
            : SettingsStore(options.settingsOrganisation.isEmpty() ? SettingsStore::defaultOrganisation
                                                                   : options.settingsOrganisation,
                            options.settingsApplication);
    // A password given on standard input is the one used: the keyring,
    // which may keep a job waiting for an answer, is not asked.
    const LoadedSettings loaded = passwordGiven ? store.loadEntries() : store.load();
    // A job should hear why its password is missing.
    if (!passwordGiven && loaded.settings.PWD.isEmpty() && loaded.password.status == KeyringPassword::Status::Failed)
        err << "The saved password could not be read from the keyring: " << loaded.password.error.toStdString() << '\n';
    return loaded.settings;
}
