#pragma once

#include <QIcon>
#include <QStatusBar>
#include <QString>

#include <vector>

class QFrame;
class QLabel;

// A status bar of fixed-width panels, numbered from 1 at the left, each
// showing one line of text, optionally after a small picture. A text wider
// than its panel is cut with "…" and the panel's tooltip holds it whole.
class PanelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    struct Panel {
        int width = 0; // pixels
        QIcon picture; // null for none
    };

    static constexpr int pictureSize = 16;

    explicit PanelStatusBar(const std::vector<Panel>& panels, QWidget* parent = nullptr);

    int panelCount() const noexcept { return static_cast<int>(panels_.size()); }
    // A panel's text is replaced whole. Throws std::out_of_range for a
    // panel that does not exist.
    void setPanelText(int panel, const QString& text);
    // The whole text, as set.
    QString panelText(int panel) const;
    // What the panel shows of it.
    QString shownText(int panel) const;
    // Whether `text` fits the panel without being cut, at the bar's font.
    bool fits(int panel, const QString& text) const;

signals:
    // After every write, even of the text a panel already shows.
    void panelTextSet(int panel, const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Slot {
        QFrame* frame = nullptr;
        QLabel* label = nullptr;
        QString text;
    };

    Slot& slotOf(int panel);
    const Slot& slotOf(int panel) const;
    // Pixels the panel's text may take.
    int textWidth(const Slot& slot) const;
    void show(const Slot& slot) const;

    std::vector<Slot> panels_;
};
