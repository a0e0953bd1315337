#pragma once

#include "ExtractOptions.h"
#include "Settings.h"

#include <iosfwd>

// The entries the window saved, from the store the options name (the
// window's own unless a test names another). A password that the keyring
// could not give is said on `err` unless `passwordGiven`.
Settings loadSavedSettings(const ExtractOptions& options, bool passwordGiven, std::ostream& err);
