#pragma once

#include <QString>

// The settings file at `path` made readable and writable by its owner only
// (0600), created empty when it does not exist yet, before the store writes
// into it. Does nothing where the store is no file (the Windows registry),
// and nothing when the file cannot be made: writing it then fails and says so.
void restrictToOwner(const QString& path);
