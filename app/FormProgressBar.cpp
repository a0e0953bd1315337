/*
 * Keeps the engine's numbers apart from what the widget can show, redrawing after each change.
 */
#include "FormProgressBar.h"

#include <QProgressBar>

#include <algorithm>

FormProgressBar::FormProgressBar(QProgressBar& widget)
    : widget_(widget),
      max_(widget.maximum()),
      value_(std::max(widget.value(), 0))
{
}

void FormProgressBar::setMax(int max)
{
    max_ = max;
    show();
}

void FormProgressBar::setValue(int value)
{
    value_ = value;
    show();
}

void FormProgressBar::show()
{
    const int shownMax = std::max(max_, 1);
    // The range goes first: QProgressBar ignores a value outside its current range.
    widget_.setRange(0, shownMax);
    widget_.setValue(std::clamp(value_, 0, shownMax));
}
