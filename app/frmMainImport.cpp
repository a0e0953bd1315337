// The import command: the template expanded and started as QJ's command
// processor, without waiting for it.
#include "frmMain.h"

#include "CommandLine.h"
#include "ImportCommand.h"
#include "ProcessStart.h"
#include "RunTexts.h"
#include "WindowText.h"

#include <QLineEdit>

// The import command's texts cross as paths do: UTF-8 on Windows, which the
// process start turns into UTF-16, the file system's bytes elsewhere, so any
// name a field holds reaches the importer whole.
std::optional<std::vector<std::string>> frmMain::importArguments(const QString& strCommand) const
{
    return ImportCommand::build(pathToEngine(strCommand), pathToEngine(txtOutputFile->text()),
                                pathToEngine(txtQVRDirectory->text()));
}

QString frmMain::ReplaceVariables(QString strCommand)
{
    const auto arguments = importArguments(strCommand);
    if (!arguments) {
        showBox(QString::fromLatin1(RunTexts::noQJDirectory), QStringLiteral("Error:"), MessageBoxIcon::Critical);
        return {};
    }
    return pathFromEngine(CommandLine::join(*arguments));
}

void frmMain::LaunchImport()
{
    const auto arguments = importArguments(commandLineText());
    if (const char* refusal = RunTexts::importRefusal(arguments)) {
        showBox(QString::fromLatin1(refusal), QStringLiteral("Error:"), MessageBoxIcon::Critical);
        return;
    }
    const ProcessStart::Result result = ProcessStart::start(*arguments);
    if (!result.started) {
        showBox(QString::fromLatin1(RunTexts::importNotStarted) + crlf + crlf +
                    promptText(fromEngine(result.errorDescription)) + crlf + crlf +
                    pathFromEngine(CommandLine::join(*arguments)),
                QStringLiteral("Error:"), MessageBoxIcon::Critical);
    }
}
