// The import command: the template expanded and started as QJ's command
// processor, without waiting for it.
#include "frmMain.h"

#include "CommandLine.h"
#include "ImportCommand.h"
#include "ProcessStart.h"
#include "RunTexts.h"
#include "WindowText.h"

#include <QLineEdit>

// The import command's texts are UTF-8, which on Windows is what the process
// start takes and elsewhere is Qt's 8-bit text: any name a field holds
// reaches the importer whole.
std::optional<std::vector<std::string>> frmMain::importArguments(const QString& strCommand) const
{
    return ImportCommand::build(strCommand.toStdString(), txtOutputFile->text().toStdString(),
                                txtQVRDirectory->text().toStdString());
}

QString frmMain::ReplaceVariables(QString strCommand)
{
    const auto arguments = importArguments(strCommand);
    if (!arguments) {
        showBox(QString::fromLatin1(RunTexts::noQJDirectory), QStringLiteral("Error:"), MessageBoxIcon::Critical);
        return {};
    }
    return QString::fromStdString(CommandLine::join(*arguments));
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
                    promptText(QString::fromStdString(result.errorDescription)) + crlf + crlf +
                    QString::fromStdString(CommandLine::join(*arguments)),
                QStringLiteral("Error:"), MessageBoxIcon::Critical);
    }
}
