#include "WindowFont.h"

#include <QFontDatabase>
#include <QFontInfo>

QFont windowFont(const QString& family, qreal size)
{
    QFont font;
    font.setFamilies({family});
    font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

bool isOutlineFont(const QFont& font)
{
    const QString resolved = QFontInfo(font).family();
    return QFontDatabase::isSmoothlyScalable(font.family()) && QFontDatabase::isSmoothlyScalable(resolved);
}

QString anyOutlineFamily()
{
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
        if (QFontDatabase::isSmoothlyScalable(family) && !QFontDatabase::isFixedPitch(family) &&
            !QFontDatabase::isPrivateFamily(family))
            return family;
    }
    return {};
}
