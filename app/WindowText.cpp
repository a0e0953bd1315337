#include "WindowText.h"

QString promptText(QString text)
{
    text.replace(crlf, QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), crlf);
    return text;
}

QString promptText(const std::string& text)
{
    return promptText(fromEngine(text));
}
