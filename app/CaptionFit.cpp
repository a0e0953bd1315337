/*
 * Measures captions against the room their controls leave for them, with the font now set.
 * clippedCaptions walks the window's direct children and passes each to fits, which finds the text
 * area by control type, from the label's contents or from the style. fitsIn then compares the
 * text's size with that area for labels, check boxes and buttons, while drop-down entries are
 * compared by width alone. Nothing is changed, so a caller can set a font, ask, and try another.
 */
#include "CaptionFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {

// Whether `text` fits `area` whole, its ink within the area's height too.
bool fitsIn(const QFontMetrics& metrics, const QString& text, const QRect& area)
{
    // The advance, or the ink where a glyph reaches past it.
    const QString shown = QString(text).remove(QRegularExpression(QStringLiteral("&(?!&)")));
    // The ink may start right of zero, so its right edge is x plus width: ink of 50 pixels
    // starting at 2 needs 52, even if the advance is 51.
    const QRect ink = metrics.boundingRect(shown);
    const int width = std::max(metrics.size(Qt::TextShowMnemonic, text).width(), ink.x() + ink.width());
    return width <= area.width() && metrics.tightBoundingRect(shown).height() <= area.height();
}

QRect buttonContents(const QAbstractButton& button, QStyle::SubElement element)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    return button.style()->subElementRect(element, &option, &button);
}

bool fits(const QWidget& control)
{
    const QFontMetrics metrics = control.fontMetrics();
    // A label without a buddy draws "&" as it stands, while fitsIn reads it as a mnemonic mark.
    // Doubled, "R&D" becomes "R&&D" and is measured as "R&D" again.
    if (const auto* label = qobject_cast<const QLabel*>(&control))
        return fitsIn(metrics, QString(label->text()).replace(QLatin1Char('&'), QStringLiteral("&&")),
                      label->contentsRect());
    if (const auto* box = qobject_cast<const QCheckBox*>(&control))
        return fitsIn(metrics, box->text(), buttonContents(*box, QStyle::SE_CheckBoxContents));
    if (const auto* button = qobject_cast<const QPushButton*>(&control))
        return fitsIn(metrics, button->text(), buttonContents(*button, QStyle::SE_PushButtonContents));
    if (const auto* combo = qobject_cast<const QComboBox*>(&control)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // One entry too wide fails the whole drop-down, whichever is selected; an empty list
        // passes.
        for (int i = 0; i < combo->count(); ++i) {
            if (metrics.horizontalAdvance(combo->itemText(i)) > field.width())
                return false;
        }
    }
    // Other kinds of control, such as line edits, have no caption to cut and count as fitting.
    return true;
}

} // namespace

QStringList clippedCaptions(const QWidget& window)
{
    QStringList clipped;
    for (const QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!fits(*control))
            clipped << control->objectName();
    }
    return clipped;
}
