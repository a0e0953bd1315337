// Preloaded (LD_PRELOAD) into a test program: wraps the program's calls of
// SQLGetData so that the real driver behind them behaves as a driver that
// converts text on the way out. Such a driver ends a piece of a long value
// early rather than split a multi-byte character, writes its NUL there and
// leaves the rest of the buffer as it was.
//
// Each character value is read whole through the real SQLGetData, then
// served to the caller in pieces that end at the last UTF-8 character
// boundary that fits (or that fits in a shorter piece, as a driver that
// converts block by block), NUL-terminated, with stale bytes after the NUL,
// SQL_SUCCESS_WITH_INFO for all but the last piece, and the indicator as a
// driver gives it: the length remaining before the call, or SQL_NO_TOTAL.
//
// With RELVANTA_PIECES_NUL set to a byte value (such as 1), every such byte
// of a value is served as a NUL: a driver that returns a NUL inside a text,
// through SQLGetData and in the character columns bound with SQLBindCol,
// with the lengths a driver reports (one row or a block of rows bound
// column-wise). The environment reaches the wrapper in
// a program that a test starts. Programs call the driver from several
// threads (a connection on each): what the wrapper keeps is guarded, and a
// value being served is the calling thread's own.
//
// With RELVANTA_COLUMNS set to "absent", SQLGetFunctions says the driver has
// no SQLColumns; set to "error", SQLColumns returns SQL_ERROR without
// reaching the driver; set to "exact", it does so for a table name with a
// "%" that no "\\" escapes (a driver that takes no table pattern). With
// RELVANTA_COLUMNS_HOLD set to a path, SQLColumns makes PATH.reached and
// goes on to the driver once PATH.go exists (a minute at the most), making
// PATH.called: so that a test can take a lock the call then waits for. With RELVANTA_CALLS_LOG set to a file, every
// statement text the program runs (SQLExecDirect, SQLPrepare), every
// SQLColumns call with its arguments and every SQLCancel is appended to it,
// a line each. With RELVANTA_CANCEL_HANGS set, SQLCancel returns only after
// a minute, as one whose request never reaches a silent server. With
// RELVANTA_FSYNC_STOPS set to a path, the first fsync of a descriptor open
// for writing on that file stops the process (SIGSTOP) before it syncs: a
// test can then signal a run whose file is written over and not yet synced.

#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

using GetData = SQLRETURN(SQL_API*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
using BindCol = GetData;
using Fetch = SQLRETURN(SQL_API*)(SQLHSTMT);
using FreeStmt = SQLRETURN(SQL_API*)(SQLHSTMT, SQLUSMALLINT);
using FreeHandle = SQLRETURN(SQL_API*)(SQLSMALLINT, SQLHANDLE);
using ExecDirect = SQLRETURN(SQL_API*)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
using Columns = SQLRETURN(SQL_API*)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                    SQLCHAR*, SQLSMALLINT);
using GetFunctions = SQLRETURN(SQL_API*)(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT*);
using Cancel = SQLRETURN(SQL_API*)(SQLHSTMT);
using SetPos = SQLRETURN(SQL_API*)(SQLHSTMT, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT);

enum IndicatorMode {
    Remaining = 0,         // the length remaining before each call
    NoTotal = 1,           // SQL_NO_TOTAL for every piece but the last
    NoTotalThroughout = 2, // SQL_NO_TOTAL for the last piece too
};

std::mutex guard; // of the bindings and the counts

std::atomic<IndicatorMode> indicatorMode = Remaining;
std::atomic<std::size_t> longestPiece = 0; // 0: as long as the buffer allows
long piecesServed = 0;
// The byte served as a NUL; 0 for none. Read for every value, so that a
// test program can set it as it goes.
char nulMarker()
{
    const char* setting = std::getenv("RELVANTA_PIECES_NUL");
    return setting ? static_cast<char>(std::atoi(setting)) : '\0';
}
long piecesEndedEarly = 0;

bool columnsAre(const char* behaviour)
{
    const char* setting = std::getenv("RELVANTA_COLUMNS");
    return setting && std::strcmp(setting, behaviour) == 0;
}

// An argument's text as the program gave it; "NULL" for none.
std::string argument(const SQLCHAR* text, SQLINTEGER length)
{
    if (!text)
        return "NULL";
    const char* chars = reinterpret_cast<const char*>(text);
    return length == SQL_NTS ? std::string(chars) : std::string(chars, static_cast<std::size_t>(length));
}

// Whether a pattern holds a "%" that no "\\" escapes.
bool wildcard(const std::string& pattern)
{
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\')
            ++i;
        else if (pattern[i] == '%')
            return true;
    }
    return false;
}

void touch(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
}

// Appends a line to the calls' log, when there is one.
void logCall(const std::string& line)
{
    const char* path = std::getenv("RELVANTA_CALLS_LOG");
    if (!path)
        return;
    const std::lock_guard lock(guard);
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) {
        // The test finds the line missing.
    }
    close(fd);
}

// The value being served to the caller.
struct Serving {
    SQLHSTMT statement = nullptr;
    SQLUSMALLINT column = 0;
    std::string value;
    std::size_t offset = 0;
    bool active = false;
};
thread_local Serving serving;

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

GetData realGetData()
{
    static const GetData function = real<GetData>("SQLGetData");
    return function;
}

// A character column bound by the caller: its cell and indicator.
struct Binding {
    char* cell;
    SQLLEN size;
    SQLLEN* indicator;
};
std::map<std::pair<SQLHSTMT, SQLUSMALLINT>, Binding> bindings;

void forgetBindings(SQLHSTMT statement)
{
    const std::lock_guard lock(guard);
    std::erase_if(bindings, [statement](const auto& entry) { return entry.first.first == statement; });
}

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The whole value from the real driver, in the pieces it chooses.
SQLRETURN readWhole(SQLHSTMT statement, SQLUSMALLINT column, std::string& value, SQLLEN& indicator)
{
    thread_local char buffer[8192];
    value.clear();
    for (;;) {
        const SQLRETURN rc = realGetData()(statement, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            return rc;
        if (indicator == SQL_NULL_DATA)
            return rc;
        const std::size_t room = sizeof buffer - 1;
        const bool truncated =
            rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room);
        value.append(buffer, truncated || indicator == SQL_NO_TOTAL ? strnlen(buffer, room)
                                                                    : static_cast<std::size_t>(indicator));
        if (!truncated) {
            if (const char marker = nulMarker(); marker != '\0')
                std::ranges::replace(value, marker, '\0');
            return SQL_SUCCESS;
        }
    }
}

SQLRETURN serve(SQLPOINTER target, SQLLEN bufferLength, SQLLEN* indicator)
{
    char* out = static_cast<char*>(target);
    const std::size_t room = static_cast<std::size_t>(bufferLength) - 1;
    const std::size_t remaining = serving.value.size() - serving.offset;
    const bool last = remaining <= room && (longestPiece == 0 || remaining <= longestPiece);
    std::size_t piece = remaining;
    if (!last) {
        piece = longestPiece == 0 ? room : std::min(room, longestPiece.load());
        while (piece > 0 && isContinuationByte(serving.value[serving.offset + piece]))
            --piece;
        if (piece < room) {
            const std::lock_guard lock(guard);
            ++piecesEndedEarly;
        }
    }
    std::memcpy(out, serving.value.data() + serving.offset, piece);
    out[piece] = '\0';
    // What a previous piece or the caller left there stays: here, a
    // recognisable filler that must never reach a value.
    for (std::size_t i = piece + 1; i < static_cast<std::size_t>(bufferLength); ++i)
        out[i] = "STALE"[i % 5];
    if (indicator) {
        const bool noTotal = last ? indicatorMode == NoTotalThroughout : indicatorMode != Remaining;
        *indicator = noTotal ? SQL_NO_TOTAL : static_cast<SQLLEN>(remaining);
    }
    serving.offset += piece;
    serving.active = !last;
    {
        const std::lock_guard lock(guard);
        ++piecesServed;
    }
    return last ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) SQLRETURN SQL_API SQLGetData(SQLHSTMT statement, SQLUSMALLINT column,
                                                                    SQLSMALLINT targetType, SQLPOINTER target,
                                                                    SQLLEN bufferLength, SQLLEN* indicator)
{
    if (targetType != SQL_C_CHAR || !target || bufferLength < 2)
        return realGetData()(statement, column, targetType, target, bufferLength, indicator);
    if (!serving.active || serving.statement != statement || serving.column != column) {
        serving.active = false;
        SQLLEN realIndicator = 0;
        const SQLRETURN rc = readWhole(statement, column, serving.value, realIndicator);
        if (rc != SQL_SUCCESS || realIndicator == SQL_NULL_DATA) {
            if (indicator)
                *indicator = realIndicator;
            return rc;
        }
        serving.statement = statement;
        serving.column = column;
        serving.offset = 0;
    }
    return serve(target, bufferLength, indicator);
}

__attribute__((visibility("default"))) SQLRETURN SQL_API SQLBindCol(SQLHSTMT statement, SQLUSMALLINT column,
                                                                    SQLSMALLINT targetType, SQLPOINTER target,
                                                                    SQLLEN bufferLength, SQLLEN* indicator)
{
    static const BindCol function = real<BindCol>("SQLBindCol");
    const SQLRETURN rc = function(statement, column, targetType, target, bufferLength, indicator);
    if (SQL_SUCCEEDED(rc)) {
        const std::lock_guard lock(guard);
        if (targetType == SQL_C_CHAR && target && indicator)
            bindings[{statement, column}] = {static_cast<char*>(target), bufferLength, indicator};
        else
            bindings.erase({statement, column});
    }
    return rc;
}

__attribute__((visibility("default"))) SQLRETURN SQL_API SQLFetch(SQLHSTMT statement)
{
    static const Fetch function = real<Fetch>("SQLFetch");
    const SQLRETURN rc = function(statement);
    const char marker = nulMarker();
    if (!SQL_SUCCEEDED(rc) || marker == '\0')
        return rc;
    // A block of rows bound column-wise: each column's cells one after
    // another, as many as the fetch filled.
    SQLULEN rows = 1;
    SQLULEN* fetched = nullptr;
    SQLULEN arraySize = 1;
    if (SQL_SUCCEEDED(SQLGetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0, nullptr)) && fetched &&
        SQL_SUCCEEDED(SQLGetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, &arraySize, 0, nullptr)))
        rows = std::min(*fetched, arraySize);
    const std::lock_guard lock(guard);
    for (auto& [key, binding] : bindings) {
        if (key.first != statement)
            continue;
        for (SQLULEN row = 0; row < rows; ++row) {
            if (binding.indicator[row] < 0)
                continue;
            const SQLLEN length = std::min(binding.indicator[row], binding.size - 1);
            char* cell = binding.cell + row * static_cast<SQLULEN>(binding.size);
            std::replace(cell, cell + length, marker, '\0');
        }
    }
    return rc;
}

// Another row of a block made current: its values are served anew.
__attribute__((visibility("default"))) SQLRETURN SQL_API SQLSetPos(SQLHSTMT statement, SQLSETPOSIROW row,
                                                                   SQLUSMALLINT operation, SQLUSMALLINT lock)
{
    static const SetPos function = real<SetPos>("SQLSetPos");
    serving.active = false;
    return function(statement, row, operation, lock);
}

__attribute__((visibility("default"))) SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT statement, SQLUSMALLINT option)
{
    static const FreeStmt function = real<FreeStmt>("SQLFreeStmt");
    if (option == SQL_UNBIND || option == SQL_DROP)
        forgetBindings(statement);
    return function(statement, option);
}

__attribute__((visibility("default"))) SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    static const FreeHandle function = real<FreeHandle>("SQLFreeHandle");
    if (type == SQL_HANDLE_STMT)
        forgetBindings(handle);
    return function(type, handle);
}

__attribute__((visibility("default"))) SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text,
                                                                       SQLINTEGER length)
{
    static const ExecDirect function = real<ExecDirect>("SQLExecDirect");
    logCall(argument(text, length));
    return function(statement, text, length);
}

__attribute__((visibility("default"))) SQLRETURN SQL_API SQLPrepare(SQLHSTMT statement, SQLCHAR* text,
                                                                    SQLINTEGER length)
{
    static const ExecDirect function = real<ExecDirect>("SQLPrepare");
    logCall(argument(text, length));
    return function(statement, text, length);
}

__attribute__((visibility("default"))) SQLRETURN SQL_API SQLColumns(SQLHSTMT statement, SQLCHAR* catalog,
                                                                    SQLSMALLINT catalogLength, SQLCHAR* schema,
                                                                    SQLSMALLINT schemaLength, SQLCHAR* table,
                                                                    SQLSMALLINT tableLength, SQLCHAR* column,
                                                                    SQLSMALLINT columnLength)
{
    static const Columns function = real<Columns>("SQLColumns");
    logCall("SQLColumns " + argument(catalog, catalogLength) + " " + argument(schema, schemaLength) + " " +
            argument(table, tableLength) + " " + argument(column, columnLength));
    if (const char* hold = std::getenv("RELVANTA_COLUMNS_HOLD")) {
        const std::string path = hold;
        touch(path + ".reached");
        for (int waited = 0; waited < 6000 && access((path + ".go").c_str(), F_OK) != 0; ++waited)
            usleep(10000);
        touch(path + ".called");
    }
    if (columnsAre("error") || (columnsAre("exact") && wildcard(argument(table, tableLength))))
        return SQL_ERROR;
    return function(statement, catalog, catalogLength, schema, schemaLength, table, tableLength, column, columnLength);
}

__attribute__((visibility("default"))) SQLRETURN SQL_API SQLCancel(SQLHSTMT statement)
{
    static const Cancel function = real<Cancel>("SQLCancel");
    logCall("SQLCancel");
    if (std::getenv("RELVANTA_CANCEL_HANGS"))
        sleep(60);
    return function(statement);
}

__attribute__((visibility("default"))) SQLRETURN SQL_API SQLGetFunctions(SQLHDBC connection, SQLUSMALLINT id,
                                                                         SQLUSMALLINT* supported)
{
    static const GetFunctions function = real<GetFunctions>("SQLGetFunctions");
    const SQLRETURN rc = function(connection, id, supported);
    if (SQL_SUCCEEDED(rc) && supported && id == SQL_API_SQLCOLUMNS && columnsAre("absent"))
        *supported = SQL_FALSE;
    return rc;
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    using Sync = int (*)(int);
    static const Sync function = real<Sync>("fsync");
    static std::atomic<bool> stopped{false};
    const char* held = std::getenv("RELVANTA_FSYNC_STOPS");
    if (held && !stopped.load() && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY) {
        char name[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = readlink(link.c_str(), name, sizeof name);
        if (length > 0 && std::string(name, static_cast<std::size_t>(length)) == held && !stopped.exchange(true))
            raise(SIGSTOP);
    }
    return function(fd);
}

// For the test program: how to serve, and what was served.
__attribute__((visibility("default"))) void relvanta_pieces_configure(int mode, long longest)
{
    const std::lock_guard lock(guard);
    indicatorMode = static_cast<IndicatorMode>(mode);
    longestPiece = longest > 0 ? static_cast<std::size_t>(longest) : 0;
}

__attribute__((visibility("default"))) void relvanta_pieces_counts(long* served, long* endedEarly)
{
    const std::lock_guard lock(guard);
    *served = piecesServed;
    *endedEarly = piecesEndedEarly;
}

} // extern "C"
