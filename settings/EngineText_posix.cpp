/*
 * Converts texts through Qt's local 8-bit encoding and paths through QFile's file name encoding, a
 * pair of functions for each.
 */
#include "EngineText.h"

#include <QFile>

std::string toEngine(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString fromEngine(const std::string& text)
{
    return QString::fromLocal8Bit(text);
}

std::string pathToEngine(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString pathFromEngine(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
