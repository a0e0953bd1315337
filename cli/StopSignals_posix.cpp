#include "StopSignals.h"

#include "AbruptEnd.h"
#include "ExitStatus.h"

#include <array>
#include <atomic>
#include <csignal>

#include <signal.h>
#include <unistd.h>

namespace {

// Written by the handler on whichever thread the signal reaches, read by
// every wait of the run.
std::atomic<int> first{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

// The first signal is noted; a second ends the process at once, with what
// the run made of its own removed and the user's file as it was (once it is
// whole again, when it is being written over in place).
extern "C" void note(int signal)
{
    int none = 0;
    if (first.compare_exchange_strong(none, signal))
        return;
    AbruptEnd::endNow(exitStoppedBySignal + signal);
}

constexpr std::array stopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::array<struct sigaction, stopSignals.size()> previous{};
struct sigaction previousPipe { };
struct sigaction previousFileSize { };

void install(int signal, void (*handler)(int), struct sigaction& previousAction)
{
    struct sigaction action { };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, &previousAction);
}

} // namespace

StopSignals::StopSignals()
{
    first = 0;
    for (std::size_t i = 0; i < stopSignals.size(); ++i)
        install(stopSignals[i], note, previous[i]);
    install(SIGPIPE, SIG_IGN, previousPipe);
    // A write past the file-size limit (ulimit -f) then fails as the write
    // error it is, rather than killing the run with its lock and temporary.
    install(SIGXFSZ, SIG_IGN, previousFileSize);
}

StopSignals::~StopSignals()
{
    ::sigaction(SIGXFSZ, &previousFileSize, nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    for (std::size_t i = 0; i < stopSignals.size(); ++i)
        ::sigaction(stopSignals[i], &previous[i], nullptr);
}

int StopSignals::received() noexcept
{
    return first.load();
}
