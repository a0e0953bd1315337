// The import command: the template expanded and started as QJ's command
// processor, without waiting for it.
#include "frmMain.h"

#include "ImportCommand.h"
#include "ProcessStart.h"
#include "RunTexts.h"
#include "WindowText.h"

#include <QLineEdit>

QString frmMain::ReplaceVariables(QString strCommand)
{
    const auto command = ImportCommand::build(pathToEngine(strCommand), pathToEngine(txtOutputFile->text()),
                                              pathToEngine(txtQVRDirectory->text()));
    if (!command) {
        showBox(QString::fromLatin1(RunTexts::noQJDirectory), QStringLiteral("Error:"), MessageBoxIcon::Critical);
        return {};
    }
    return pathFromEngine(*command);
}

void frmMain::LaunchImport()
{
    const QString command = ReplaceVariables(commandLineText());
    if (command.isEmpty()) {
        return;
    }
    const ProcessStart::Result result = ProcessStart::start(pathToEngine(command));
    if (!result.started) {
        showBox(QString::fromLatin1(RunTexts::importNotStarted) + crlf + crlf + promptText(result.errorDescription) +
                    crlf + crlf + promptText(command),
                QStringLiteral("Error:"), MessageBoxIcon::Critical);
    }
}
