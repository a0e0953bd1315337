#pragma once

#include "ParentForm.h"

class QProgressBar;

// A progress bar of the window as the engine moves it. It keeps the engine's
// maximum and value as given; the widget shows them within its range, and a
// maximum of 0 shows an empty bar rather than Qt's busy indicator.
class FormProgressBar : public ProgressBar {
public:
    explicit FormProgressBar(QProgressBar& widget);

    int Max() const override { return max_; }
    void setMax(int max) override;
    int Value() const override { return value_; }
    void setValue(int value) override;

private:
    void show();

    QProgressBar& widget_;
    int max_;
    int value_;
};
