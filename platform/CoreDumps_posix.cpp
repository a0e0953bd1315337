#include "CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace CoreDumps {

void prevent() noexcept
{
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // The hard limit stays, so that a program this one starts may raise its
    // own soft limit again.
    rlimit limit{};
    if (getrlimit(RLIMIT_CORE, &limit) == 0) {
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &limit);
    }
}

} // namespace CoreDumps
