#pragma once

#include <QString>

// The settings file at `path` made readable and writable by its owner only
// (0600), created empty when it does not exist yet, before the store writes
// into it. Does nothing where the store is no file (the Windows registry),
// and nothing when the file cannot be made: writing it then fails and says so.
void restrictToOwner(const QString& path);

// Whether the user's store of `organisation` and `application` exists at
// all. Where opening the store would create it (Qt's registry store makes
// its key on opening), a store that is not there yet is not opened to be
// read, so that reading writes nothing.
bool storeExists(const QString& organisation, const QString& application);
