#include "CoreDumps.h"

#include <windows.h>

// Kernel32's, declared here: MinGW's werapi.h does not compile on its own.
extern "C" HRESULT WINAPI WerSetFlags(DWORD dwFlags);
extern "C" HRESULT WINAPI WerGetFlags(HANDLE hProcess, PDWORD pdwFlags);

namespace CoreDumps {
namespace {

// WER_FAULT_REPORTING_FLAG_NOHEAP, which MinGW's werapi.h lacks.
constexpr DWORD noHeap = 1;

} // namespace

void prevent() noexcept
{
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    DWORD flags = 0;
    if (FAILED(WerGetFlags(GetCurrentProcess(), &flags)))
        flags = 0;
    WerSetFlags(flags | noHeap);
}

} // namespace CoreDumps
