#include "ProcessStart.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <memory>
#include <system_error>

namespace ProcessStart {
namespace {

std::string invalidCommand()
{
    return std::make_error_code(std::errc::invalid_argument).message();
}

bool waitForEnd(QProcess& process, std::optional<std::chrono::seconds> timeLimit)
{
    if (!timeLimit)
        return process.waitForFinished(-1);
    const QDeadlineTimer deadline(std::chrono::duration_cast<std::chrono::milliseconds>(*timeLimit));
    // waitForFinished takes an int of milliseconds.
    while (process.state() != QProcess::NotRunning) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return false;
        process.waitForFinished(static_cast<int>(std::min<qint64>(remaining, INT_MAX)));
    }
    return true;
}

} // namespace

Result start(const std::string& commandLine)
{
    QStringList words = QProcess::splitCommand(QString::fromLocal8Bit(commandLine));
    if (words.isEmpty())
        return {false, invalidCommand()};

    QProcess process;
    process.setProgram(words.takeFirst());
    process.setArguments(words);
    // On failure Qt's text carries the system's reason, e.g.
    // "execv: No such file or directory".
    if (!process.startDetached())
        return {false, process.errorString().toLocal8Bit().toStdString()};
    return {true, {}};
}

Outcome run(const std::string& commandLine, std::optional<std::chrono::seconds> timeLimit)
{
    QStringList words = QProcess::splitCommand(QString::fromLocal8Bit(commandLine));
    if (words.isEmpty())
        return {Outcome::Kind::NotStarted, 0, invalidCommand()};

    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProgram(words.takeFirst());
    process->setArguments(words);
    process->start();
    if (!process->waitForStarted(-1))
        return {Outcome::Kind::NotStarted, 0, process->errorString().toLocal8Bit().toStdString()};

    if (!waitForEnd(*process, timeLimit)) {
        // Destroying a QProcess kills its process: the importer is meant to
        // go on, so its QProcess is left to the end of this program.
        [[maybe_unused]] QProcess* leftRunning = process.release();
        return {Outcome::Kind::TimedOut, 0, {}};
    }
    if (process->exitStatus() == QProcess::CrashExit)
        return {Outcome::Kind::Crashed, process->exitCode(), process->errorString().toLocal8Bit().toStdString()};
    return {Outcome::Kind::Exited, process->exitCode(), {}};
}

} // namespace ProcessStart
