// relvanta-extract: the window's verification and extraction, without a window.
#include "ArgumentText.h"
#include "ConsoleText.h"
#include "CoreDumps.h"
#include "ExitStatus.h"
#include "ExtractOptions.h"
#include "ExtractRequest.h"
#include "ExtractRun.h"
#include "ProgramEnd.h"
#include "SavedSettings.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char* argv[])
{
    startProgram();
    // Before any password is read, from standard input or the keyring.
    CoreDumps::prevent();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("relvanta-extract"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RELVANTA_VERSION));
    const ConsoleText console;

    const ParsedCommandLine parsed = parseCommandLine(commandLineArguments(argc, argv));
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
    case ParsedCommandLine::Action::Version:
        std::cout << parsed.text.toStdString() << (parsed.text.endsWith(u'\n') ? "" : "\n");
        return exitSuccess;
    case ParsedCommandLine::Action::UsageError:
        std::cerr << "relvanta-extract: " << parsed.text.toStdString() << "\n"
                  << "Try 'relvanta-extract --help' for more information.\n";
        return exitUsage;
    case ParsedCommandLine::Action::Run:
        break;
    }
    const ExtractOptions& options = parsed.options;
    const auto stdinPassword = options.passwordStdin ? std::optional(readPasswordLine(std::cin)) : std::nullopt;
    const auto saved =
        options.saved ? std::optional(loadSavedSettings(options, stdinPassword.has_value(), std::cerr)) : std::nullopt;
    return endProgram(runExtract(resolveRequest(options, saved, stdinPassword), std::cout, std::cerr));
}
