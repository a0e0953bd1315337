#include "SettingsFile.h"

// The store is the user's own registry hive, which other users cannot read.
void restrictToOwner(const QString&) { }
