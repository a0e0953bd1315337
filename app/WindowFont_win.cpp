#include "WindowFont.h"

// Microsoft Sans Serif has the metrics the layout was drawn for (its bitmap
// original, MS Sans Serif, is what Wine ships as TrueType); the dialog
// font, Tahoma, runs wider.
QStringList layoutFamilies()
{
    return {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("MS Sans Serif"), QStringLiteral("MS Shell Dlg 2"),
            QStringLiteral("Tahoma"), QStringLiteral("Arial")};
}
