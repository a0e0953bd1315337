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
#ifdef SIGQUIT
    SIGQUIT,
#endif
};

using Handler = void (*)(int);
std::array<Handler, stopSignals.size()> previous{};
#ifdef SIGPIPE
Handler previousPipe = SIG_DFL;
#endif
#ifdef SIGXFSZ
Handler previousFileSize = SIG_DFL;
#endif

void restore(int signal, Handler handler)
{
    // SIG_ERR here means that installing our handler failed; it is no handler itself, so the
    // default is set instead.
    std::signal(signal, handler == SIG_ERR ? SIG_DFL : handler);
}

} // namespace

StopSignals::StopSignals()
{
    first = 0;
    for (std::size_t i = 0; i < stopSignals.size(); ++i)
        previous[i] = std::signal(stopSignals[i], note);
#ifdef SIGPIPE
    previousPipe = std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    // A write past the file-size limit (ulimit -f) then fails as the write
    // error it is, rather than killing the run with its lock and temporary.
    previousFileSize = std::signal(SIGXFSZ, SIG_IGN);
#endif
}

StopSignals::~StopSignals()
{
#ifdef SIGXFSZ
    restore(SIGXFSZ, previousFileSize);
#endif
#ifdef SIGPIPE
    restore(SIGPIPE, previousPipe);
#endif
    for (std::size_t i = 0; i < stopSignals.size(); ++i)
        restore(stopSignals[i], previous[i]);
}

int StopSignals::received() noexcept
{
    return first;
}
