/*
 * Lays out fixed-width panels and keeps for each the whole text beside the label that shows it. A
 * write stores the text in its Slot, and show cuts it to the room textWidth works out; a change of
 * font or style runs show again from the stored text. Panel numbers start at 1 and go through
 * slotOf, which checks them. Frames and labels belong to the bar as Qt children, so the slots hold
 * plain pointers.
 */
#include "PanelStatusBar.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr int margin = 3;  // pixels inside a panel's frame, each side
constexpr int spacing = 3; // between its picture and its text

} // namespace

PanelStatusBar::PanelStatusBar(const std::vector<Panel>& panels, QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    int number = 1;
    for (const Panel& panel : panels) {
        const QString name = QStringLiteral("Panel%1").arg(number++);
        auto* frame = new QFrame(this);
        frame->setObjectName(name);
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        frame->setFixedWidth(panel.width);
        auto* layout = new QHBoxLayout(frame);
        layout->setContentsMargins(margin, 0, margin, 0);
        layout->setSpacing(spacing);
        // A null picture adds no label, leaving the text as the layout's single item; textWidth
        // tells the two cases apart by that count.
        if (!panel.picture.isNull()) {
            auto* picture = new QLabel(frame);
            picture->setObjectName(name + QStringLiteral("Picture"));
            picture->setFixedSize(pictureSize, pictureSize);
            picture->setPixmap(panel.picture.pixmap(pictureSize, pictureSize));
            layout->addWidget(picture);
        }
        auto* text = new QLabel(frame);
        text->setObjectName(name + QStringLiteral("Text"));
        text->setTextFormat(Qt::PlainText);
        // The panel keeps its width whatever the text.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(text, 1);
        panels_.push_back({frame, text, {}});
        addWidget(frame);
    }
}

const PanelStatusBar::Slot& PanelStatusBar::slotOf(int panel) const
{
    if (panel < 1 || panel > panelCount()) {
        throw std::out_of_range("no status bar panel " + std::to_string(panel));
    }
    // Panel 1 is element 0; the check above keeps the index from going below zero or past the end.
    return panels_[static_cast<std::size_t>(panel - 1)];
}

PanelStatusBar::Slot& PanelStatusBar::slotOf(int panel)
{
    // Reuses the const overload's range check. Casting const away is valid because this object is
    // not const here.
    return const_cast<Slot&>(std::as_const(*this).slotOf(panel));
}

int PanelStatusBar::textWidth(const Slot& slot) const
{
    // Worked out from the panel's fixed width, so that it holds before the
    // bar is first laid out too.
    const bool picture = slot.frame->layout()->count() > 1;
    // A 160-pixel panel with a picture and a one-pixel frame leaves 160 - 2 - 6 - 19 = 133 pixels;
    // without the picture, 152. A panel narrower than its trimmings gives 0, not a negative width.
    return std::max(0, slot.frame->width() - 2 * slot.frame->frameWidth() - 2 * margin -
                           (picture ? pictureSize + spacing : 0));
}

void PanelStatusBar::show(const Slot& slot) const
{
    const QString shown = slot.label->fontMetrics().elidedText(slot.text, Qt::ElideRight, textWidth(slot));
    slot.label->setText(shown);
    // The tooltip is cleared when the text fits, or one from an earlier, longer text would linger.
    slot.frame->setToolTip(shown == slot.text ? QString() : slot.text);
}

void PanelStatusBar::setPanelText(int panel, const QString& text)
{
    Slot& slot = slotOf(panel);
    slot.text = text;
    show(slot);
    // Emitted last, so a receiver that reads the panel back finds the new text.
    emit panelTextSet(panel, text);
}

QString PanelStatusBar::panelText(int panel) const
{
    return slotOf(panel).text;
}

QString PanelStatusBar::shownText(int panel) const
{
    return slotOf(panel).label->text();
}

bool PanelStatusBar::fits(int panel, const QString& text) const
{
    const Slot& slot = slotOf(panel);
    return slot.label->fontMetrics().horizontalAdvance(text) <= textWidth(slot);
}

void PanelStatusBar::changeEvent(QEvent* event)
{
    QStatusBar::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Cut again from the stored text, since the label may hold an already shortened one.
        // panelTextSet stays silent because no text was written.
        for (const Slot& slot : panels_) {
            show(slot);
        }
    }
}
