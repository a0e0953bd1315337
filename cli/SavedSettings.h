#pragma once

#include "ExtractOptions.h"
#include "Settings.h"

#include <iosfwd>

// The entries the window saved, from the store the options name (the
// window's own unless a test names another). With `passwordGiven` the
// keyring is not asked; otherwise a password it could not give is said on
// `err`.
Settings loadSavedSettings(const ExtractOptions& options, bool passwordGiven, std::ostream& err);
