#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

// What one run of the real relvanta-extract gave.
struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs relvanta-extract with `arguments` and `input` on its standard input,
// in this test process's environment (its private odbc.ini included) plus
// `environment`, and waits for it to end (bounded; a run that does not end
// fails the test).
CliResult runExtract(const QStringList& arguments, const std::string& input = {},
                     const QProcessEnvironment& environment = {});

// A folder of the test's own, removed at the end.
class TestFolder {
public:
    TestFolder();
    std::string path(const std::string& name) const;
    QString qpath(const std::string& name) const { return QString::fromStdString(path(name)); }

private:
    QTemporaryDir dir_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// The usual arguments for an SQLite database playing MS SQL.
QStringList sqliteArguments(const std::string& dsn, const std::string& output, const std::string& alias = "SALESDB");

// A data source for a PostgreSQL server at a local port where nothing listens.
std::string dataSourceWithNoServer();
