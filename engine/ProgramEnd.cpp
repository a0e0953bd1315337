#include "ProgramEnd.h"

#include "StopCheck.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void startProgram() noexcept
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
}

int endProgram(int status)
{
    if (!odbc::callsLeftRunning())
        return status;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
