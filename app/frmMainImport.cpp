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

bool frmMain::refusedForOpenQuote(const QString& strCommand)
{
    if (!CommandLine::quoteLeftOpen(pathToEngine(strCommand))) {
        return false;
    }
    showBox(QString::fromLatin1(RunTexts::unclosedQuote) + crlf + crlf + promptText(strCommand),
            QStringLiteral("Error:"), MessageBoxIcon::Critical);
    return true;
}

QString frmMain::ReplaceVariables(QString strCommand)
{
    if (refusedForOpenQuote(strCommand)) {
        return {};
    }
    const auto arguments = importArguments(strCommand);
    if (!arguments) {
        showBox(QString::fromLatin1(RunTexts::noQJDirectory), QStringLiteral("Error:"), MessageBoxIcon::Critical);
        return {};
    }
    return pathFromEngine(CommandLine::join(*arguments));
}

void frmMain::LaunchImport()
{
    const QString commandTemplate = commandLineText();
    if (refusedForOpenQuote(commandTemplate)) {
        return;
    }
    const auto arguments = importArguments(commandTemplate);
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
