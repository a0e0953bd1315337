/*
 * Carries each argument as a QString that can be turned back into the same bytes: decoded text
 * where that is reversible, otherwise one code unit per byte, which argumentBytes maps back.
 */
#include "ArgumentText.h"

#include <QByteArray>

#include <algorithm>

namespace {

constexpr char16_t escapeBase = 0xDC00;

bool escaped(QChar c)
{
    return c.unicode() >= escapeBase + 0x80 && c.unicode() <= escapeBase + 0xFF;
}

} // namespace

QStringList commandLineArguments(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        QString text = QString::fromLocal8Bit(bytes);
        // The second test keeps escapes unambiguous: U+1F4A9 decodes properly, but its low
        // surrogate is 0xDCA9, so it too is carried byte by byte.
        if (text.toLocal8Bit() != bytes || std::any_of(text.cbegin(), text.cend(), escaped)) {
            text.clear();
            for (const char byte : bytes) {
                const auto b = static_cast<unsigned char>(byte);
                text += b < 0x80 ? QChar(b) : QChar(char16_t(escapeBase + b));
            }
        }
        arguments << text;
    }
    return arguments;
}

std::string argumentBytes(const QString& text)
{
    // An escaped argument is otherwise ASCII, so the loop below splits no surrogate pair.
    if (!std::any_of(text.cbegin(), text.cend(), escaped))
        return text.toLocal8Bit().toStdString();
    std::string bytes;
    for (const QChar c : text) {
        if (escaped(c))
            bytes += static_cast<char>(c.unicode() - escapeBase);
        else
            bytes += QString(c).toLocal8Bit().toStdString();
    }
    return bytes;
}

std::string argumentPath(const QString& text)
{
    return argumentBytes(text);
}
