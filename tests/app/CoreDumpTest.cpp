// The window holds the password from its load on: from then the process
// cannot dump core, read from the process itself.
#include "WindowTest.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

class CoreDumpTest : public WindowTest { };

TEST_F(CoreDumpTest, FromTheWindowsLoadOnTheProcessCannotDumpCore)
{
    // As a process starts: dumpable, with as high a core limit as allowed.
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &limit), 0);
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &limit), 0);
    const rlim_t hard = limit.rlim_max;

    openWindow();
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, 0u);
    EXPECT_EQ(limit.rlim_max, hard) << "programs the window starts may raise their own limit";
}

} // namespace
