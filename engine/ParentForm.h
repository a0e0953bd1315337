#pragma once

#include <string>
#include <string_view>

// A progress bar of the host window, as the engine moves it.
class ProgressBar {
public:
    virtual ~ProgressBar() = default;
    virtual int Max() const = 0;
    virtual void setMax(int max) = 0;
    virtual int Value() const = 0;
    virtual void setValue(int value) = 0;
};

// The steps of an extraction run that its host shows.
enum class ExtractionStep {
    Checked,      // the owner and alias are there: the write test follows
    Extracting,   // the write test passed: the relationship statements follow
    RelationRows, // the database has sorted the relation rows: they follow
    PrimaryKeys,  // the primary-key statements follow
};

// What the engine needs of the window (or the terminal) that hosts an
// extraction run.
class ParentForm {
public:
    virtual ~ParentForm() = default;

    // "ProgressBar1" (name-map rows), "ProgressBar2" (relation rows) or
    // "ProgressBar3" (table types written).
    virtual ProgressBar& progressBar(std::string_view name) = 0;

    // Consulted once for every dictionary row read, for every relation row
    // the writing pass examines, and every few milliseconds while a
    // dictionary query waits (a lock): the
    // host may let pending window events run (keep it cheap). Returns false
    // when the run must stop at once, for example because the window closes.
    virtual bool pumpEvents() = 0;

    // The run has reached `step`.
    virtual void stepReached(ExtractionStep step) = 0;

    // Whether anyone sees the progress bars. When not, the engine leaves
    // out the count queries whose use is to set their maxima.
    virtual bool showsProgress() const { return true; }
};
