/*
 * Prepares foreign text for message boxes and lists the status texts used to choose the status
 * bar's font.
 */
#include "WindowText.h"

#include "ConnectionVerification.h"

QString promptText(QString text)
{
    // Pairs shrink to LF first, or the CR of a CR LF would become a second break: "a\r\nb\rc"
    // turns into "a\nb\nc", then gets CR LF twice.
    text.replace(crlf, QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), crlf);
    return text;
}

QString promptText(const std::string& text)
{
    return promptText(fromEngine(text));
}

std::vector<PanelText> ownStatusTexts()
{
    return {{1, StatusText::ready},
            {1, StatusText::connecting},
            {1, QString::fromStdString(notConnectedText())},
            {1, QString::fromStdString(connectedText("RelvantaDemo"))},
            {1, QString::fromStdString(connectedText("CRM_PROD"))},
            {2, StatusText::extracting},
            {2, StatusText::primaryKeys},
            {2, StatusText::finished},
            {2, StatusText::failed}};
}
