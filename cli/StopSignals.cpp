#include "StopSignals.h"

#include <array>
#include <csignal>

namespace {

volatile std::sig_atomic_t first = 0;

extern "C" void note(int signal)
{
    if (first == 0)
        first = signal;
}

constexpr std::array stopSignals = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};

using Handler = void (*)(int);
std::array<Handler, stopSignals.size()> previous{};

} // namespace

StopSignals::StopSignals()
{
    first = 0;
    for (std::size_t i = 0; i < stopSignals.size(); ++i)
        previous[i] = std::signal(stopSignals[i], note);
}

StopSignals::~StopSignals()
{
    for (std::size_t i = 0; i < stopSignals.size(); ++i)
        std::signal(stopSignals[i], previous[i] == SIG_ERR ? SIG_DFL : previous[i]);
}

int StopSignals::received() noexcept
{
    return first;
}
