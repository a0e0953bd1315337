/*
 * Gives tests throwaway databases reached through ODBC. A source object picks a unique data source
 * name, registers it in the shared ini file, then runs its setup SQL through that name; its
 * destructor takes the entry out again. The ini text lives in one process-wide object that
 * rewrites the file on each change, so an entry must be added before anything connects by its
 * name. Path helpers translate between Windows and host forms where Wine's conversion functions
 * exist, and return their input otherwise.
 */
#include "WineOdbc.h"

#include <windows.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Wine's own conversions, absent on Windows.
using ToUnix = char* (*)(const wchar_t*);
using ToDos = wchar_t* (*)(const char*);

// Looks the function up at run time, so the program also loads where kernel32 lacks it; callers
// take a null result to mean that no translation is needed.
template <typename Function>
Function wineFunction(const char* name)
{
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

// An unset variable and an empty one both come back as an empty string.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string utf8(const std::wstring& text)
{
    return std::filesystem::path(text).string();
}

// Records are numbered from 1 and read until a call returns something other than SQL_SUCCESS. They
// belong to the handle, so call this before the handle is freed or used again.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::string text;
    SQLCHAR state[6];
    SQLCHAR message[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1;
         SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length) == SQL_SUCCESS; ++i)
        text += std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(message) + "\n";
    return text;
}

} // namespace

std::string hostPath(const std::string& windows)
{
    static const auto toUnix = wineFunction<ToUnix>("wine_get_unix_file_name");
    if (!toUnix)
        return windows;
    char* unix = toUnix(std::filesystem::path(windows).wstring().c_str());
    if (!unix)
        throw std::runtime_error("no host path for " + windows);
    std::string path(unix);
    // Wine allocates the result on the process heap, so it goes back through HeapFree, not free or
    // delete.
    HeapFree(GetProcessHeap(), 0, unix);
    return path;
}

std::string windowsPath(const std::string& host)
{
    static const auto toDos = wineFunction<ToDos>("wine_get_dos_file_name");
    // Only absolute host paths are translated; one that starts with a drive letter passes through
    // as it is.
    if (!toDos || host.empty() || host.front() != '/')
        return host;
    wchar_t* dos = toDos(host.c_str());
    if (!dos)
        throw std::runtime_error("no Windows path for " + host);
    std::string path = utf8(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return path;
}

TemporaryFolder::TemporaryFolder()
{
    static int counter = 0;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        const auto candidate =
            base / ("relvanta-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
        // create_directory returns false when the folder already exists, so the loop tries the
        // next number; other failures throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

SuiteOdbcIni& SuiteOdbcIni::instance()
{
    static SuiteOdbcIni ini;
    return ini;
}

SuiteOdbcIni::SuiteOdbcIni()
{
    const std::string own = environment("ODBCINI");
    if (own.empty())
        throw std::runtime_error("ODBCINI is not set: run the suite through ctest");
    path_ = windowsPath(own);
    const std::string seed = environment("RELVANTA_TEST_ODBCINI");
    if (!seed.empty())
        text_.seed(readBytes(windowsPath(seed)));
    // Puts the file in place before the first connection, even if no data source has been added
    // yet.
    write();
}

std::string SuiteOdbcIni::uniqueName(const std::string& prefix)
{
    return text_.uniqueName(prefix, GetCurrentProcessId());
}

void SuiteOdbcIni::addDataSource(const std::string& name, const std::map<std::string, std::string>& attributes)
{
    text_.add(name, attributes);
    write();
}

void SuiteOdbcIni::removeDataSource(const std::string& name)
{
    text_.remove(name);
    write();
}

// Writes the whole text beside the target and renames it over, so a reader never finds a
// half-written ini.
void SuiteOdbcIni::write() const
{
    const std::string temporary = path_ + ".new";
    writeBytes(temporary, text_.text());
    std::filesystem::rename(temporary, path_);
}

void executeSql(const std::string& dsn, const std::string& uid, const std::string& pwd, const std::string& sql)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version must be set before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // Frees the handles on every exit, throws included: disconnect first, then connection, then
    // environment. The connected flag is set only after SQLConnect succeeds.
    struct Release {
        SQLHENV env;
        SQLHDBC dbc;
        bool connected = false;
        ~Release()
        {
            if (connected)
                SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        }
    } release{env, dbc};
    auto text = [](const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); };
    const SQLRETURN connected = SQLConnect(dbc, text(dsn), SQL_NTS, text(uid), SQL_NTS, text(pwd), SQL_NTS);
    if (!SQL_SUCCEEDED(connected))
        throw std::runtime_error("cannot connect to " + dsn + ": " + diagnostics(SQL_HANDLE_DBC, dbc));
    release.connected = true;
    std::size_t start = 0;
    while (start < sql.size()) {
        // Splits only where a semicolon is directly followed by a newline, so one in mid-line
        // stays inside its statement. For "A;\nB;\n" the pieces are "A;", "\nB;" and a last "\n",
        // which the blank check skips.
        std::size_t end = sql.find(";\n", start);
        end = end == std::string::npos ? sql.size() : end + 1;
        const std::string statement = sql.substr(start, end - start);
        start = end;
        if (statement.find_first_not_of(" \t\r\n;") == std::string::npos)
            continue;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        const SQLRETURN done = SQLExecDirect(stmt, text(statement), SQL_NTS);
        // The text is fetched before the statement handle is freed. SQL_NO_DATA counts as success,
        // since an update or delete that touches no rows may return it.
        const std::string why = SQL_SUCCEEDED(done) || done == SQL_NO_DATA ? "" : diagnostics(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (!why.empty())
            throw std::runtime_error("SQL failed: " + statement + "\n" + why);
    }
}

SqliteSource::SqliteSource(const std::string& sql)
{
    auto& ini = SuiteOdbcIni::instance();
    dsn_ = ini.uniqueName("RelvantaSqlite");
    ini.addDataSource(dsn_, {{"Driver", "SQLite3"},
                             {"Database", hostPath(folder_.file(dsn_ + ".db"))},
                             {"Timeout", "2000"},
                             {"StepAPI", "1"}});
    // The view comes first, so the caller's SQL can already query sysobjects.
    executeSql(dsn_, "", "",
               "CREATE VIEW sysobjects AS SELECT name, 'U' AS xtype FROM sqlite_master WHERE type = 'table';\n" + sql);
}

// The entry goes first; folder_ is destroyed after this body and takes the database file with it.
SqliteSource::~SqliteSource()
{
    SuiteOdbcIni::instance().removeDataSource(dsn_);
}

// Checks just these two variables and tries no connection.
bool PostgresSource::available()
{
    return !environment("RELVANTA_PG_DSN").empty() && !environment("RELVANTA_PG_HOST").empty();
}

std::string PostgresSource::user()
{
    return environment("RELVANTA_PG_USER");
}

std::string PostgresSource::password()
{
    return environment("RELVANTA_PG_PASSWORD");
}

PostgresSource::PostgresSource(const std::string& sql)
{
    auto& ini = SuiteOdbcIni::instance();
    dsn_ = ini.uniqueName("RelvantaPgWin");
    // Swaps the prefix for a lower-case one and keeps the unique tail: RelvantaPgWinX would give
    // rv_win_X.
    database_ = "rv_win_" + dsn_.substr(std::string("RelvantaPgWin").size());
    // Runs through the preconfigured data source, because the new database must exist before dsn_
    // can connect to it.
    executeSql(environment("RELVANTA_PG_DSN"), user(), password(), "CREATE DATABASE " + database_ + ";\n");
    ini.addDataSource(dsn_, {{"Driver", "PostgreSQL ANSI"},
                             {"Servername", environment("RELVANTA_PG_HOST")},
                             {"Port", environment("RELVANTA_PG_PORT")},
                             {"Database", database_}});
    executeSql(dsn_, user(), password(), sql);
}

PostgresSource::~PostgresSource()
{
    SuiteOdbcIni::instance().removeDataSource(dsn_);
    // Drops from the other data source, as PostgreSQL refuses to drop the database a session is
    // connected to; FORCE ends sessions still open on it. Errors are swallowed because an
    // exception leaving a destructor would end the program.
    try {
        executeSql(environment("RELVANTA_PG_DSN"), user(), password(),
                   "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE);\n");
    } catch (...) {
    }
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    // Buffered output may fail only when flushed, so the check comes after the flush.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::string fixtureBytes(const std::string& name)
{
    return readBytes(windowsPath(RELVANTA_FIXTURES_DIR) + "\\" + name);
}
