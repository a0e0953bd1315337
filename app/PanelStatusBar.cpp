#include "PanelStatusBar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include <stdexcept>
#include <string>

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
        layout->setContentsMargins(3, 0, 3, 0);
        layout->setSpacing(3);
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
        // Long texts are cut at the panel's edge instead of widening it.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(text, 1);
        texts_.push_back(text);
        addWidget(frame);
    }
}

QLabel* PanelStatusBar::textOf(int panel) const
{
    if (panel < 1 || panel > panelCount()) {
        throw std::out_of_range("no status bar panel " + std::to_string(panel));
    }
    return texts_[static_cast<std::size_t>(panel - 1)];
}

void PanelStatusBar::setPanelText(int panel, const QString& text)
{
    textOf(panel)->setText(text);
    emit panelTextSet(panel, text);
}

QString PanelStatusBar::panelText(int panel) const
{
    return textOf(panel)->text();
}
