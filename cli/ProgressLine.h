#pragma once

#include "ParentForm.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

// The host of a run without a window: the three progress bars as one line on
// a terminal ("Read Relations: 3/40  Relation Offset: 0/300  Write
// Relations: 0/79") that redraws itself at most every few tenths of a
// second. Draws nothing when disabled (not a terminal, or --quiet). The run
// never stops from here.
class ProgressLine : public ParentForm {
public:
    ProgressLine(std::FILE* stream, bool enabled);
    ~ProgressLine() override;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    ProgressBar& progressBar(std::string_view name) override;
    bool pumpEvents() override;
    void stepReached(ExtractionStep) override { }
    bool showsProgress() const override { return enabled_; }

    // Erases the line, so that what follows starts on a clean line.
    void finish();

    // Whether the stream is a terminal.
    static bool isTerminal(std::FILE* stream);

private:
    class Bar : public ProgressBar {
    public:
        explicit Bar(ProgressLine& line) : line_(line) { }
        int Max() const override { return max_; }
        void setMax(int max) override;
        int Value() const override { return value_; }
        void setValue(int value) override;

    private:
        ProgressLine& line_;
        int max_ = 0;
        int value_ = 0;
    };

    void changed();
    void draw();

    std::FILE* stream_;
    bool enabled_;
    std::array<Bar, 3> bars_;
    std::chrono::steady_clock::time_point lastDrawn_{};
    bool drawn_ = false;
    std::size_t width_ = 0;
};
