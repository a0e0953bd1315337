#include "Processors.h"

#include <windows.h>

#include <bit>
#include <thread>

unsigned usableProcessors() noexcept
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}
