#pragma once

#include <QStringList>

class QWidget;

// The window's own controls (its direct children) whose caption the font in
// effect would cut: a label's text, a button's or check box's caption
// beside its frame or box, a drop-down's entries in its field. Their object
// names; empty when every text is whole.
QStringList clippedCaptions(const QWidget& window);
