// The import command: the template expanded and started as QJ's command
// processor, without waiting for it.
#include "frmMain.h"

#include "ImportCommand.h"
#include "ProcessStart.h"
#include "RunTexts.h"
#include "WindowText.h"

#include <QLineEdit>

std::optional<std::string> frmMain::importCommand(const QString& strCommand) const
{
    return ImportCommand::build(toEngine(strCommand), toEngine(txtOutputFile->text()),
                                toEngine(txtQVRDirectory->text()));
}

QString frmMain::ReplaceVariables(QString strCommand)
{
    const auto command = importCommand(strCommand);
    if (!command) {
        showBox(QString::fromLatin1(RunTexts::noQJDirectory), QStringLiteral("Error:"), MessageBoxIcon::Critical);
        return {};
    }
    return fromEngine(*command);
}

void frmMain::LaunchImport()
{
    const auto commandLine = importCommand(commandLineText());
    if (const char* refusal = RunTexts::importRefusal(commandLine)) {
        showBox(QString::fromLatin1(refusal), QStringLiteral("Error:"), MessageBoxIcon::Critical);
        return;
    }
    const ProcessStart::Result result = ProcessStart::start(*commandLine);
    if (!result.started) {
        showBox(QString::fromLatin1(RunTexts::importNotStarted) + crlf + crlf + promptText(result.errorDescription) +
                    crlf + crlf + promptText(*commandLine),
                QStringLiteral("Error:"), MessageBoxIcon::Critical);
    }
}
