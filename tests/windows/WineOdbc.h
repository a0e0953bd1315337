#pragma once

#include "OdbcIniText.h"

#include <map>
#include <string>

// Databases for the Windows suites, reached through the ODBC driver manager
// of the system the programs run on. Under Wine that is the host's, whose
// drivers open host paths: paths handed to a driver are translated.

// The host path of a Windows path (unchanged outside Wine).
std::string hostPath(const std::string& windowsPath);
// The Windows path of a host path (unchanged outside Wine).
std::string windowsPath(const std::string& hostPath);

// A fresh folder of its own in the temporary folder, removed with its contents.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// The odbc.ini the driver manager reads (ODBCINI, one per suite), seeded
// from the file the test command prepared (RELVANTA_TEST_ODBCINI).
class SuiteOdbcIni {
public:
    static SuiteOdbcIni& instance();
    void addDataSource(const std::string& name, const std::map<std::string, std::string>& attributes);
    void removeDataSource(const std::string& name);
    std::string uniqueName(const std::string& prefix);

private:
    SuiteOdbcIni();
    void write() const;

    std::string path_;
    OdbcIniText text_;
};

// Runs SQL text, statement by statement (each ends with ";" at a line's
// end), on a data source. Throws std::runtime_error with the driver's text.
void executeSql(const std::string& dsn, const std::string& uid, const std::string& pwd, const std::string& sql);

// An SQLite database playing MS SQL (with a sysobjects view), created
// through the SQLite ODBC driver itself.
class SqliteSource {
public:
    explicit SqliteSource(const std::string& sql);
    ~SqliteSource();
    SqliteSource(const SqliteSource&) = delete;
    SqliteSource& operator=(const SqliteSource&) = delete;
    const std::string& dsn() const { return dsn_; }

private:
    TemporaryFolder folder_;
    std::string dsn_;
};

// A database of its own on the test PostgreSQL server (RELVANTA_PG_*),
// playing Oracle, created and dropped through psqlODBC.
class PostgresSource {
public:
    // Whether the test server is there (RELVANTA_PG_DSN and its login).
    static bool available();
    explicit PostgresSource(const std::string& sql);
    ~PostgresSource();
    PostgresSource(const PostgresSource&) = delete;
    PostgresSource& operator=(const PostgresSource&) = delete;
    const std::string& dsn() const { return dsn_; }
    static std::string user();
    static std::string password();

private:
    std::string dsn_;
    std::string database_;
};

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
// A file of tests/fixtures.
std::string fixtureBytes(const std::string& name);
