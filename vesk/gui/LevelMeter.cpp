/*
 * Paints a level meter from peak, hold and average values, which come either from a polled
 * LevelMeterSource or straight from setLevels. The bars and their direction come from
 * levelBarBounds. An inverted meter paints the unlit part. An inversion requested before a source
 * is set is held in the pending fields and written into the source by setSource.
 */
#include "vesk/gui/LevelMeter.h"

#include "vesk/gui/LevelBarGeometry.h"
#include "vesk/gui/LevelMeterSource.h"
#include "vesk/gui/VeskLibLookAndFeel.h"

#include <cmath>

namespace vesk
{

LevelMeter::LevelMeter()
{
    // Declaring the meter opaque is allowed because paint always begins by filling the whole
    // background.
    setOpaque (true);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

void LevelMeter::setSource (LevelMeterSource* newSource)
{
    if (newSource == nullptr)
    {
        clearSource();
        return;
    }

    source = newSource;

    // When setInverted ran without a source, its full-scale levels are written into the new source
    // here, once.
    if (pendingReset)
    {
        source->setLevels ({ pendingPeak, pendingAverage, pendingHold });
        pendingReset = false;
    }

    // A period of 33 ms is about 30 repaints a second. Calling it again only restarts the running
    // timer.
    startTimer (33);
}

void LevelMeter::clearSource()
{
    stopTimer();
    source = nullptr;
}

void LevelMeter::setInverted (bool shouldBeInverted)
{
    inverted = shouldBeInverted;
    // A proportion of 1 makes an inverted bar empty (a vertical one becomes 0, 0, w, 0), so the
    // reset shows nothing lit until the source reports new levels.
    pendingPeak = pendingAverage = pendingHold = 1.0;

    if (source != nullptr)
        source->setLevels ({ 1.0, 1.0, 1.0 });
    else
        pendingReset = true;
}

void LevelMeter::timerCallback()
{
    if (source == nullptr)
        return;

    // The three values are separate relaxed loads, so they can come from different pushed samples.
    const auto levels = source->getLevels();
    peak = levels.peak;
    hold = levels.hold;
    average = levels.average;
    repaint();
}

void LevelMeter::setLevels (const Levels& levels)
{
    // Levels is ordered peak, average, hold, but this overload takes peak, hold, average, so the
    // fields are passed by name.
    setLevels (levels.peak, levels.hold, levels.average);
}

void LevelMeter::setLevels (double newPeak, double newHold, double newAverage)
{
    peak = newPeak;
    hold = newHold;
    average = newAverage;
    repaint();
}

double LevelMeter::gainToProportion (double gain)
{
    // A gain of 0.1 is -20 dB, which maps to 40/60 ≈ 0.667. A gain of 0 falls to the -60 dB floor
    // and maps to 0. A gain of 2 is about +6 dB and is clamped to 1.
    const auto d = juce::Decibels::gainToDecibels (gain);
    return juce::jlimit (0.0, 1.0, (juce::jmax (-60.0, d) + 60.0) / 60.0);
}

juce::Rectangle<int> LevelMeter::getBarBounds (double gain) const
{
    return levelBarBounds (getWidth(), getHeight(), gainToProportion (gain), inverted);
}

void LevelMeter::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    if (! isEnabled())
        return;

    // A hold above 1.0 means the level went past 0 dBFS.
    const auto over = hold > 1.0;

    if (showPeak)
    {
        g.setColour (over && ! inverted ? findColour (overColourId)
                                        : VeskLibLookAndFeel::getDisabledColour (findColour (barColourId)));
        g.fillRect (getBarBounds (peak));
    }

    if (showAverage)
    {
        g.setColour (findColour (over ? overColourId : barColourId));
        g.fillRect (getBarBounds (average));
    }

    // The hold line appears only on meters at least as tall as they are wide, and only for holds
    // above 0.01 (-40 dB).
    if (hold > 0.01 && showHold && getWidth() <= getHeight())
    {
        const auto q = over ? 1.0 : gainToProportion (hold);
        const auto h = getHeight();
        // For h = 100 and q = 0.667 this gives int(33.3) + 0.5 = 33.5, which centres the 1 px line
        // on a pixel row.
        const auto y = (float) (int) (h - h * q) + 0.5f;
        g.setColour (findColour (over ? overColourId : holdLineColourId));
        g.drawLine (0.0f, y, (float) getWidth(), y, 1.0f);
    }
}

} // namespace vesk
