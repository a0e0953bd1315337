#include "StopSignals.h"

#include "AbruptEnd.h"
#include "ExitStatus.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace {

// Written by the console's handler thread, read by every wait of the run.
std::atomic<int> first{0};

// Ctrl+C and Ctrl+Break are noted as SIGINT and SIGBREAK; a second one, or
// the console closing (the system ends the process after its handler),
// ends the process at once, with what the run made of its own removed and
// the user's file as it was.
BOOL WINAPI note(DWORD event)
{
    int signal = 0;
    switch (event) {
    case CTRL_C_EVENT:
        signal = SIGINT;
        break;
    case CTRL_BREAK_EVENT:
        signal = SIGBREAK;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        signal = SIGTERM;
        break;
    default:
        return FALSE;
    }
    int none = 0;
    if (signal != SIGTERM && first.compare_exchange_strong(none, signal))
        return TRUE;
    // Returns only while the file is written over in place, whose end ends
    // the process; a console closing meanwhile waits for it.
    AbruptEnd::endNow(exitStoppedBySignal + signal);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

StopSignals::StopSignals()
{
    first = 0;
    SetConsoleCtrlHandler(note, TRUE);
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(note, FALSE);
}

int StopSignals::received() noexcept
{
    return first.load();
}
