#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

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

namespace caption_measure {

// A character of a text drawn alone in `font`, black on white, where the
// text places it (its offset from the pixel grid kept), `scale` times the
// size and scaled back down: the darkness (0 to 1) of each pixel.
struct Drawn {
    int width = 0, height = 0;
    std::vector<double> ink;
    double at(int x, int y) const { return ink[static_cast<std::size_t>(y * width + x)]; }
};

inline Drawn drawCharacter(const QFont& font, const QString& text, qsizetype index, int scale)
{
    const QFontMetricsF metrics(font);
    // Kerned against the character before.
    const qreal offset = metrics.horizontalAdvance(text.left(index + 1)) - metrics.horizontalAdvance(text.at(index));
    const int margin = 4;
    const QSize size(static_cast<int>(std::ceil(metrics.maxWidth())) + 2 * margin,
                     static_cast<int>(std::ceil(metrics.height())) + 2 * margin);
    QFont sized = font;
    sized.setPixelSize(scale * QFontInfo(font).pixelSize());
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(sized);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(margin + offset - std::floor(offset), margin + metrics.ascent()) * scale,
                         QString(text.at(index)));
    }
    if (scale > 1)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Drawn drawn{image.width(), image.height(), {}};
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x)
            drawn.ink.push_back(1.0 - qGray(image.pixel(x, y)) / 255.0);
    }
    return drawn;
}

// The ink of each column (across) or row (down).
inline std::vector<double> profile(const Drawn& drawn, bool columns)
{
    std::vector<double> sums(static_cast<std::size_t>(columns ? drawn.width : drawn.height));
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x)
            sums[static_cast<std::size_t>(columns ? x : y)] += drawn.at(x, y);
    }
    return sums;
}

// Where the ink of a profile is centred.
inline double centre(const std::vector<double>& sums)
{
    double ink = 0, moment = 0;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        ink += sums[i];
        moment += sums[i] * static_cast<double>(i);
    }
    return ink > 0 ? moment / ink : 0;
}

// Whether every stroke of `ideal` is in `drawn`: each column (row) that
// holds a stroke there, at least a third of the glyph's extent of ink,
// holds at least half that ink here within a pixel of it, the two laid on
// each other by their centres of ink (hinting may move a stroke or the
// whole glyph by a pixel).
inline bool strokesKept(const Drawn& drawn, const Drawn& ideal, bool columns)
{
    const std::vector<double> have = profile(drawn, columns), want = profile(ideal, columns);
    const std::vector<double> across = profile(ideal, !columns);
    const auto extent =
        static_cast<double>(std::count_if(across.begin(), across.end(), [](double ink) { return ink >= 0.25; }));
    const auto shift = static_cast<std::ptrdiff_t>(std::lround(centre(have) - centre(want)));
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] < extent / 3)
            continue;
        double nearest = 0;
        for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + shift - 1;
             j <= static_cast<std::ptrdiff_t>(i) + shift + 1; ++j) {
            if (j >= 0 && j < static_cast<std::ptrdiff_t>(have.size()))
                nearest = std::max(nearest, have[static_cast<std::size_t>(j)]);
        }
        if (nearest < want[i] / 2)
            return false;
    }
    return true;
}

} // namespace caption_measure

// The characters of `text` that `font` draws without some of their strokes:
// each drawn where the text places it, against the same character drawn four
// times the size and scaled down, as its outline covers the pixels; a stroke
// there must leave ink here. One line per character; empty when every one is
// whole.
inline QStringList undrawnCharacters(const QFont& font, const QString& text)
{
    using namespace caption_measure;
    QStringList undrawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isSpace())
            continue;
        const Drawn drawn = drawCharacter(font, text, i, 1), ideal = drawCharacter(font, text, i, 4);
        const bool down = strokesKept(drawn, ideal, true), across = strokesKept(drawn, ideal, false);
        if (!down || !across)
            undrawn << QStringLiteral("'%1' of \"%2\" in %3 %4pt: a %5 stroke missing")
                           .arg(text.at(i))
                           .arg(text, QFontInfo(font).family())
                           .arg(font.pointSizeF())
                           .arg(down ? QStringLiteral("horizontal") : QStringLiteral("vertical"));
    }
    return undrawn;
}

// What the window's controls show in their own font that the font does not
// draw whole: captions, entries and field contents. One line per control and
// character; empty when every character is drawn.
inline QStringList undrawnControls(const QWidget& window)
{
    QStringList undrawn;
    for (const QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QString shown;
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            shown = label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            shown = QString(button->text()).remove(QLatin1Char('&'));
        } else if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
            for (int i = 0; i < combo->count(); ++i)
                shown += combo->itemText(i);
            shown += combo->currentText();
        } else if (const auto* field = qobject_cast<const QLineEdit*>(control)) {
            shown = field->displayText();
        } else if (const auto* editor = qobject_cast<const QPlainTextEdit*>(control)) {
            shown = editor->toPlainText();
        }
        for (const QString& character : undrawnCharacters(control->font(), shown))
            undrawn << control->objectName() + QStringLiteral(": ") + character;
    }
    return undrawn;
}
