#include "ArgumentText.h"

#include "EngineText.h"

#include <QCoreApplication>

QStringList commandLineArguments(int, const char* const*)
{
    // Qt splits GetCommandLineW() as the C runtime would.
    return QCoreApplication::arguments();
}

std::string argumentBytes(const QString& text)
{
    return toEngine(text);
}

std::string argumentPath(const QString& text)
{
    return pathToEngine(text);
}
