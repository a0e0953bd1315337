#include "Settings.h"

#include "ImportCommand.h"

#include <QCoreApplication>
#include <QDir>

QString defaultOutputPath()
{
    QString directory = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!directory.endsWith(QDir::separator())) {
        directory += QDir::separator();
    }
    return directory + QStringLiteral("clfy2qvr.txt");
}

QString commandLineTemplate()
{
    return QString::fromLatin1(ImportCommand::defaultTemplate);
}

Settings absentKeyDefaults()
{
    Settings settings;
    settings.DBAlias = QStringLiteral("Clarify");
    settings.outputFile = defaultOutputPath();
    settings.commandLine = commandLineTemplate();
    settings.QVRDirectory = QStringLiteral("QVRDIRECTORY");
    settings.userTables = true;
    settings.dbType = -1;
    return settings;
}

FactoryValues factoryValues()
{
    return FactoryValues{
        .QVRDirectory = QStringLiteral("QVRDIRECTORY"),
        .DBAlias = QStringLiteral("CLARIFY"),
        .commandLine = commandLineTemplate(),
        .outputFile = defaultOutputPath(),
        .DSN = QStringLiteral("Clarify"),
        .UID = QStringLiteral("sa"),
    };
}
