#include "ProgramEnd.h"

#include "StopCheck.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

int endProgram(int status)
{
    if (!odbc::callsLeftRunning())
        return status;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
