// Built with the include folders a front-end (the window, relvanta-extract)
// gets from the libraries it links: the data layer's headers are out of its
// reach, so a front-end that includes one does not compile.

#if __has_include("CData.h") || __has_include("Module1.h") || __has_include("OdbcConnection.h") ||                     \
                                                                            __has_include("DatabaseError.h") ||        \
                                                                                          __has_include("Recordset.h")
#error "a header of data/ is in a front-end's reach: only the engine may include it"
#endif

// The engine's and the other layers' headers that the front-ends use stand
// without it.
#include "COrder.h"
#include "ConnectionVerification.h"
#include "ExtractionRun.h"
