/*
 * Engine messages are tried as UTF-8 first; outgoing texts take the local 8-bit encoding.
 */
#include "EngineText.h"

#include <QStringDecoder>

std::string toEngine(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString fromEngine(const std::string& text)
{
    // Stateless makes a sequence cut short at the end an error too, so such text falls back.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return utf8.hasError() ? QString::fromLocal8Bit(text) : decoded;
}

std::string pathToEngine(const QString& path)
{
    return path.toUtf8().toStdString();
}

QString pathFromEngine(const std::string& path)
{
    return QString::fromStdString(path);
}
