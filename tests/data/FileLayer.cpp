// Built with the include folders the file layer (files/) gets from what it
// links: the layers that use it (the engine, the report, the data layer)
// are out of its reach, so a file of it that includes one does not compile.

#if __has_include("COrder.h") || __has_include("ExtractionRun.h") ||                                                   \
                                               __has_include("RunRecord.h") ||                                         \
                                                             __has_include("CData.h") || __has_include("Recordset.h")
#error "a header of engine/, report/ or data/ is in the file layer's reach: files/ stands below them"
#endif

#include "FileIdentity.h"
#include "OutputSlot.h"
#include "ReadOnlyFile.h"
