#include "WindowFont.h"

// Liberation Sans has Arial's metrics, close to those of Microsoft Sans Serif.
QStringList layoutFamilies()
{
    return {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica"),
            QStringLiteral("DejaVu Sans")};
}
