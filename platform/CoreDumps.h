#pragma once

// Keeps the memory of this process, which holds the database password, out
// of core dumps and crash reports for the rest of its life. On Linux the
// process is no longer dumpable (prctl PR_SET_DUMPABLE 0, which also keeps
// other processes of the user from reading its memory) and its soft core
// limit is 0; on Windows a crash does not invoke Windows Error Reporting
// (SEM_NOGPFAULTERRORBOX) and a report made all the same leaves out the heap
// (WerSetFlags, WER_FAULT_REPORTING_FLAG_NOHEAP).
namespace CoreDumps {

void prevent() noexcept;

} // namespace CoreDumps
