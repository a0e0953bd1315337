#include "CliHarness.h"

#include "PrivateOdbcIni.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

CliResult runExtract(const QStringList& arguments, const std::string& input, const QProcessEnvironment& environment)
{
    PrivateOdbcIni::instance(); // ODBCINI is set before the child inherits it
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(environment);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(RELVANTA_EXTRACT), arguments);
    CliResult result;
    if (!process.waitForStarted(30000)) {
        ADD_FAILURE() << "relvanta-extract did not start: " << process.errorString().toStdString();
        return result;
    }
    process.write(QByteArray::fromStdString(input));
    process.closeWriteChannel();
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "relvanta-extract did not end";
    } else if (process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "relvanta-extract crashed";
    } else {
        result.exitCode = process.exitCode();
    }
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

TestFolder::TestFolder()
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

std::string TestFolder::path(const std::string& name) const
{
    return dir_.filePath(QString::fromStdString(name)).toStdString();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

QStringList sqliteArguments(const std::string& dsn, const std::string& output, const std::string& alias)
{
    return {"--dsn", QString::fromStdString(dsn), "--db-type", "MS SQL", "--owner", "sa",
            "--alias", QString::fromStdString(alias), "--output", QString::fromStdString(output)};
}

std::string dataSourceWithNoServer()
{
    // A port the system just handed out and took back: nothing listens there.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe < 0 || bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find a free port");
    close(probe);
    auto& ini = PrivateOdbcIni::instance();
    const std::string dsn = ini.uniqueName("RelvantaNoServer");
    ini.addDataSource(dsn, {{"Driver", "PostgreSQL ANSI"},
                            {"Servername", "127.0.0.1"},
                            {"Port", std::to_string(ntohs(address.sin_port))},
                            {"Database", "relvanta"}});
    return dsn;
}
