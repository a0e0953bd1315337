/*
 * GoogleTest finds these PrintTo overloads by argument-dependent lookup when an assertion fails,
 * so they stay in the global namespace, where QString itself lives.
 */
#pragma once

#include "MessageBoxSeam.h"

#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for Qt and window types.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The bar marks where one entry ends: "a" and "b" print as {a|b}.
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{' << texts.join(QStringLiteral("|")).toStdString() << '}';
}

// Icon and buttons print as their numeric enum values.
inline void PrintTo(const MessageBoxRequest& box, std::ostream* out)
{
    *out << "box{prompt \"" << box.prompt.toStdString() << "\", title \"" << box.title.toStdString() << "\", icon "
         << static_cast<int>(box.icon) << ", buttons " << static_cast<int>(box.buttons) << ", default "
         << static_cast<int>(box.defaultButton) << '}';
}
