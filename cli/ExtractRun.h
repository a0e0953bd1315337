#pragma once

#include "ExtractRequest.h"

#include <iosfwd>

// One run of relvanta-extract: the window's verification, its checks in its
// order and with its texts, the extraction into the output file, the summary
// on `standardOut` (on `err` when the file or the report is standard output)
// and, when asked, the import. Messages go to `err`, the progress line to
// standard error. Returns the exit status (ExitStatus.h).
int runExtract(const ExtractRequest& request, std::ostream& standardOut, std::ostream& err);
