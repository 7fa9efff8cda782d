/*
 * Maps decibels to a skewed vertical scale and draws one channel's level bar, RMS bar and peak
 * hold line on it. Each timer tick copies a readout from the LevelData source. setReadout compares
 * the Bars that getBars computes before and after the copy, then repaints either the whole meter
 * or only the area that changed. paint calls drawLevels, which calls getBars again, so the painted
 * rectangles are the ones that were invalidated.
 */
#include "vesk/gui/temp/LevelMeter.h"

#include "vesk/gui/LevelBarGeometry.h"
#include "vesk/gui/VeskLibLookAndFeel.h"

#include <cmath>

namespace vesk::temp
{

double DecibelMeterBase::decibelsToProportion (double decibels) const
{
    // Example with m = -60 and skew 2: -15 dB gives (45 / 60) = 0.75, and 0.75² = 0.5625 of the
    // height. Levels below m give 0; levels above 0 dB give 1.
    const auto m = (double) minimumDecibels;

    // The negated test also sends a NaN minimum down this path.
    if (! (m < 0.0))
        return decibels >= 0.0 ? 1.0 : 0.0;

    const auto x = juce::jlimit (0.0, 1.0, (juce::jmax (m, decibels) - m) / -m);
    return std::pow (x, (double) skew);
}

float DecibelMeterBase::decibelsToY (float decibels) const
{
    const auto h = (float) getHeight();
    return h - (float) (decibelsToProportion (decibels) * h);
}

float DecibelMeterBase::yToDecibels (float y) const
{
    // This inverts decibelsToY. For height 100 and y = 43.75, x = 0.5625, and its square root 0.75
    // gives -60 + 0.75 * 60 = -15 dB.
    const auto m = minimumDecibels;

    // A zero height or a scale without room maps every y to the bottom value.
    if (getHeight() <= 0 || ! (m < 0.0f))
        return juce::jmin (0.0f, m);

    const auto x = juce::jlimit (0.0f, 1.0f, 1.0f - y / (float) getHeight());
    return juce::jlimit (m, 0.0f, m - std::pow (x, 1.0f / skew) * m);
}

//==============================================================================
LevelMeter::LevelMeter (LevelData* sourceToUse)
    : source (sourceToUse)
{
    setOpaque (true);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

void LevelMeter::timerCallback()
{
    if (source == nullptr)
        return;

    setReadout (source->getReadout());
}

void LevelMeter::setReadout (const LevelReadout& newReadout)
{
    const auto before = getBars();
    readout = newReadout;
    const auto after = getBars();

    // A disabled meter shows its background only; enabling it repaints it.
    if (before == after || ! isEnabled())
        return;

    // A change in drawn or over changes the colour of every bar, so the whole meter is repainted.
    if (before.drawn != after.drawn || before.over != after.over)
    {
        repaint();
        return;
    }

    // One rectangle around every change: each rectangle of a repaint is sent to the display on
    // its own.
    juce::Rectangle<int> changed;

    // The union of the non-empty areas for the level bar, RMS bar and hold line; the first area
    // found is taken as it is.
    for (const auto& area : { changedBarArea (before.level, after.level), changedBarArea (before.rms, after.rms),
                              changedBarArea (before.holdLine, after.holdLine) })
        if (! area.isEmpty())
            changed = changed.isEmpty() ? area : changed.getUnion (area);

    repaint (changed);
}

void LevelMeter::enablementChanged()
{
    repaint();
}

void LevelMeter::resetMaxima()
{
    if (source != nullptr)
        source->resetMaxima();
}

void LevelMeter::setInverted (bool shouldBeInverted)
{
    inverted = shouldBeInverted;
    // Leaving inverted mode turns the RMS bar and hold line back on, even if they had been
    // switched off on their own.
    showRmsBar = ! shouldBeInverted;
    showHoldLine = ! shouldBeInverted;
}

double LevelMeter::gainToProportion (double gain, bool addThreeDecibels) const
{
    // The 3 dB raise puts a full-scale sine, whose RMS of 0.707 is about -3 dB, at the top of the
    // scale.
    return decibelsToProportion (juce::Decibels::gainToDecibels (gain) + (addThreeDecibels ? 3.0 : 0.0));
}

juce::Rectangle<int> LevelMeter::getBarBounds (float gain, bool isRms) const
{
    // Inverted meters never add the 3 dB.
    return levelBarBounds (getWidth(), getHeight(), gainToProportion (gain, isRms && ! inverted), inverted);
}

void LevelMeter::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    if (isEnabled())
        drawLevels (g);
}

LevelMeter::Bars LevelMeter::getBars() const
{
    Bars bars;

    // An inverted meter with no level and no held peak returns the default Bars, so nothing is
    // drawn.
    if (inverted && ! (readout.level > 0.0) && ! (readout.maxPeak > 0.0))
        return bars;

    bars.drawn = true;
    bars.over = readout.peak > 1.0;
    const auto levelBounds = getBarBounds ((float) readout.level, false);

    if (showLevelBar)
        bars.level = levelBounds;

    if (showRmsBar)
    {
        // A smaller y is higher on the meter, so a raised RMS bar is cut back to the level bar.
        bars.rms = getBarBounds ((float) readout.rms, true);

        // The RMS bar never rises above the level bar.
        if (showLevelBar && bars.rms.getY() < levelBounds.getY())
            bars.rms = levelBounds;
    }

    // A peak of 0.01 is -40 dB. The line is 1 px high and is only drawn when the meter is at least
    // as tall as it is wide; while over, p = 1 puts it at y = 0.
    if (readout.peak > 0.01 && showHoldLine)
    {
        const auto p = bars.over ? 1.0 : gainToProportion (readout.peak, false);
        const auto w = getWidth(), h = getHeight();

        if (w <= h)
            bars.holdLine = { 0, (int) (h - h * p), w, 1 };
    }

    return bars;
}

void LevelMeter::drawLevels (juce::Graphics& g)
{
    const auto bars = getBars();

    if (! bars.drawn)
        return;

    if (showLevelBar)
    {
        // With the RMS bar shown, the level bar uses the disabled variant of the bar colour,
        // unless it is in the over colour.
        auto colour = findColour (bars.over && ! inverted ? overColourId : barColourId);

        if (! (bars.over && ! inverted) && showRmsBar)
            colour = VeskLibLookAndFeel::getDisabledColour (colour);

        g.setColour (colour);
        g.fillRect (bars.level);
    }

    if (showRmsBar)
    {
        // The RMS bar is drawn after the level bar so it lies on top of it.
        g.setColour (findColour (bars.over ? overColourId : barColourId));
        g.fillRect (bars.rms);
    }

    if (! bars.holdLine.isEmpty())
    {
        g.setColour (findColour (bars.over ? overColourId : holdLineColourId));
        g.fillRect (bars.holdLine);
    }
}

} // namespace vesk::temp
