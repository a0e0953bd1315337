#include "WindowFont.h"

// Microsoft Sans Serif has the metrics the layout was drawn for; the dialog
// font, Tahoma, runs wider. (MS Sans Serif, its bitmap original, is no
// candidate: a bitmap face keeps its own sizes.) Wine without fonts of its
// own shows the host's through fontconfig, among them Liberation Sans, with
// Arial's metrics.
QStringList layoutFamilies()
{
    return {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("MS Shell Dlg 2"), QStringLiteral("Tahoma"),
            QStringLiteral("Arial"), QStringLiteral("Liberation Sans")};
}
