/*
 * Converts texts both ways through Qt's local 8-bit encoding.
 */
#include "EngineText.h"

std::string toEngine(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString fromEngine(const std::string& text)
{
    return QString::fromLocal8Bit(text);
}
