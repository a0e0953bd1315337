#include "ProgressLine.h"

#include "ConsoleText.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::chrono::milliseconds redrawInterval{200};
constexpr std::array<std::string_view, 3> barNames = {"ProgressBar1", "ProgressBar2", "ProgressBar3"};
constexpr std::array<const char*, 3> labels = {"Read Relations", "Relation Offset", "Write Relations"};

} // namespace

void ProgressLine::Bar::setMax(int max)
{
    max_ = max;
    line_.changed();
}

void ProgressLine::Bar::setValue(int value)
{
    value_ = value;
    line_.changed();
}

ProgressLine::ProgressLine(std::FILE* stream, bool enabled)
    : stream_(stream),
      enabled_(enabled),
      bars_{Bar(*this), Bar(*this), Bar(*this)}
{
}

ProgressLine::~ProgressLine()
{
    finish();
}

bool ProgressLine::isTerminal(std::FILE* stream)
{
    return ConsoleText::isTerminal(stream);
}

ProgressBar& ProgressLine::progressBar(std::string_view name)
{
    const auto at = std::ranges::find(barNames, name);
    if (at == barNames.end())
        throw std::invalid_argument("no progress bar " + std::string(name));
    return bars_[static_cast<std::size_t>(at - barNames.begin())];
}

bool ProgressLine::pumpEvents()
{
    changed();
    return true;
}

void ProgressLine::changed()
{
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDrawn_ < redrawInterval)
        return;
    lastDrawn_ = now;
    draw();
}

void ProgressLine::draw()
{
    std::string text;
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        if (i > 0)
            text += "  ";
        text += labels[i];
        text += ": " + std::to_string(bars_[i].Value()) + '/' + std::to_string(bars_[i].Max());
    }
    const std::size_t width = text.size();
    if (width < width_)
        text.append(width_ - width, ' ');
    width_ = width;
    ConsoleText::write(stream_, '\r' + text);
    drawn_ = true;
}

void ProgressLine::finish()
{
    if (!drawn_)
        return;
    ConsoleText::write(stream_, '\r' + std::string(width_, ' ') + '\r');
    drawn_ = false;
    width_ = 0;
}
