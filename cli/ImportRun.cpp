#include "ImportRun.h"

#include "EngineText.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <memory>
#include <system_error>

namespace {

bool waitForEnd(QProcess& process, std::optional<std::chrono::seconds> timeout)
{
    if (!timeout)
        return process.waitForFinished(-1);
    const QDeadlineTimer deadline(std::chrono::duration_cast<std::chrono::milliseconds>(*timeout));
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

ImportOutcome runImport(const std::string& commandLine, std::optional<std::chrono::seconds> timeout)
{
    const QString text = fromEngine(commandLine);
    QStringList words = QProcess::splitCommand(text);
    if (words.isEmpty())
        return {ImportOutcome::Kind::NotStarted, 0, std::make_error_code(std::errc::invalid_argument).message()};

    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProgram(words.takeFirst());
#ifdef Q_OS_WIN
    // CreateProcess gets the text exactly as expanded, as the window's start does.
    process->setCreateProcessArgumentsModifier(
        [whole = text.toStdWString()](QProcess::CreateProcessArguments* arguments) mutable {
            arguments->arguments = whole.data();
        });
#else
    process->setArguments(words);
#endif
    process->start();
    if (!process->waitForStarted(-1))
        return {ImportOutcome::Kind::NotStarted, 0, toEngine(process->errorString())};

    if (!waitForEnd(*process, timeout)) {
        // Destroying a QProcess kills its process: the importer is meant to
        // go on, so its QProcess is left to the end of this program.
        [[maybe_unused]] QProcess* leftRunning = process.release();
        return {ImportOutcome::Kind::TimedOut, 0, {}};
    }
    if (process->exitStatus() == QProcess::CrashExit)
        return {ImportOutcome::Kind::Crashed, process->exitCode(), toEngine(process->errorString())};
    return {ImportOutcome::Kind::Exited, process->exitCode(), {}};
}
