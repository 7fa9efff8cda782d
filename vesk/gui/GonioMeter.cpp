/*
 * Draws a goniometer from a copy of the source's point ring. Every 33 ms, timerCallback() takes
 * the scaled points and the write position. paint() walks the points oldest first and adds them
 * into a per-pixel density grid sized in resized(), so newer points add more alpha. Each non-empty
 * cell becomes a single-pixel rectangle in the point colour, drawn over axes and L/R labels.
 */
#include "vesk/gui/GonioMeter.h"

#include "vesk/gui/GonioSource.h"
#include "vesk/gui/VeskLibLookAndFeel.h"

#include <cmath>

namespace vesk
{

GonioMeter::GonioMeter (GonioSource* sourceToUse)
    : source (sourceToUse)
{
    setOpaque (true);
    startTimer (33);
}

GonioMeter::~GonioMeter()
{
    stopTimer();
}

void GonioMeter::resized()
{
    // The grid holds one float per pixel, stored column by column; paint() draws points only once
    // this matches the current size.
    density.assign ((size_t) juce::jmax (0, getWidth()) * (size_t) juce::jmax (0, getHeight()), 0.0f);
}

void GonioMeter::timerCallback()
{
    if (source != nullptr)
    {
        // The copy is made under the source's lock; swapping it in avoids a second copy here.
        auto copy = source->getPoints();
        // writeIndex is where the next point will go, which is also the oldest point in the ring.
        readIndex = copy.writeIndex;
        points.swapWith (copy.points);
    }

    repaint();
}

void GonioMeter::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (findColour (backgroundColourId));

    const auto axis = findColour (axisColourId);
    g.setColour (isEnabled() ? axis : VeskLibLookAndFeel::getDisabledColour (axis));

    const auto gw = (float) juce::jmax (0, w - 40), gh = (float) juce::jmax (0, h - 40);
    g.drawLine (20.0f, 20.0f, 20.0f + gw, 20.0f + gh);
    g.drawLine (20.0f + gw, 20.0f, 20.0f, 20.0f + gh);
    g.drawLine (20.0f + gw / 2.0f, 0.0f, 20.0f + gw / 2.0f, (float) h);
    g.setFont (20.0f);
    g.drawText ("L", 0, 0, 20, 20, juce::Justification::bottomRight);
    g.drawText ("R", 20 + (int) gw, 0, 20, 20, juce::Justification::bottomLeft);

    const auto n = points.size();

    // A grid of the wrong size skips the points for this frame.
    if (! isEnabled() || n == 0 || w <= 0 || h <= 0 || density.size() != (size_t) w * (size_t) h)
        return;

    std::fill (density.begin(), density.end(), 0.0f);
    // Both axes map -1..+1 onto 0..w-1. For example, w = 201 gives s = 100, so 0 lands at pixel
    // 100. Points past h - 1 on a meter wider than it is tall are dropped below.
    const auto s = (float) (w - 1) / 2.0f;
    // Starting at the write position walks the ring from oldest to newest.
    auto index = juce::jlimit (0, n - 1, readIndex);

    for (int i = 0; i < n; ++i)
    {
        const auto p = points.getUnchecked (index);

        if (++index >= n)
            index = 0;

        const auto cx = s * p.x + s, cy = s * p.y + s;

        if (! (cx >= 0.0f && cx <= (float) (w - 1) && cy >= 0.0f && cy <= (float) (h - 1)))
            continue;

        // Weight grows from 0 for the oldest point to just under 0.5 for the newest, so two recent
        // hits on one pixel reach almost full alpha. Truncating cx and cy picks the cell.
        density[(size_t) cx * (size_t) h + (size_t) cy] += ((float) i / (float) n) * 0.5f;
    }

    const auto colour = findColour (pointColourId);

    for (int x = 0; x < w; ++x)
    {
        for (int y = 0; y < h; ++y)
        {
            const auto cell = density[(size_t) x * (size_t) h + (size_t) y];

            if (cell > 0.0f)
            {
                // Alpha is clamped because many hits can push a cell past 1.
                g.setColour (colour.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, cell) * 255.0f)));
                g.fillRect (x, y, 1, 1);
            }
        }
    }
}

} // namespace vesk
