#pragma once

#include <QIcon>
#include <QStatusBar>
#include <QString>

#include <vector>

class QLabel;

// A status bar of fixed-width panels, numbered from 1 at the left, each
// showing one line of text, optionally after a small picture.
class PanelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    struct Panel {
        int width = 0; // pixels
        QIcon picture; // null for none
    };

    static constexpr int pictureSize = 16;

    explicit PanelStatusBar(const std::vector<Panel>& panels, QWidget* parent = nullptr);

    int panelCount() const noexcept { return static_cast<int>(texts_.size()); }
    // A panel's text is replaced whole. Throws std::out_of_range for a
    // panel that does not exist.
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;

signals:
    // After every write, even of the text a panel already shows.
    void panelTextSet(int panel, const QString& text);

private:
    QLabel* textOf(int panel) const;

    std::vector<QLabel*> texts_;
};
