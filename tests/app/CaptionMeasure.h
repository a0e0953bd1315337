#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

// What a control of the window would cut, measured apart from the window's
// own choice of font: the width the control asks for to show its caption
// whole (its size hint, from the font in effect and the style's margins)
// against the width it has, and the text's height against its own. One line
// per clipped control; empty when every caption is whole.
inline QStringList clippedControls(const QWidget& window)
{
    QStringList clipped;
    const auto check = [&clipped](const QWidget& control, const QString& text, int needed, int height) {
        const QFontMetrics metrics(control.font());
        if (needed > control.width() || metrics.height() > height)
            clipped << QStringLiteral("%1 \"%2\" in %3: needs %4x%5, has %6x%7")
                           .arg(control.objectName(), text, control.font().family())
                           .arg(needed)
                           .arg(metrics.height())
                           .arg(control.width())
                           .arg(height);
    };
    for (const QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            check(*label, label->text(), label->sizeHint().width(), label->contentsRect().height());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            check(*button, button->text(), button->sizeHint().width(), button->height());
        } else if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
            // Its widest entry, which its size hint makes room for.
            check(*combo, combo->itemText(0), combo->count() > 0 ? combo->sizeHint().width() : 0, combo->height());
        }
    }
    return clipped;
}
